// Times the re-sort of the sorted downloads view over 100,000 records after
// 1,000 of them changed, for every sort key with and without the
// slow-and-priority grouping, and prints the median of 7 runs of each.
#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadssortedpersistentinfos.h"
#include "inet/qt/download/manager/parentswithchilddownloadssumminfomanager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <cstdio>

namespace {

// Parents take ids 1 to 1000 and their children the next 1000 * 10, up to 11000. That sum must not
// exceed the record count, or the rig would look up ids that have no record.
constexpr int s_benchRecords = 100000;
constexpr int s_benchParents = 1000;
constexpr int s_benchChildrenPerParent = 10;
constexpr int s_benchChanged = 1000;
constexpr int s_benchRuns = 7;

// Answers from a plain set of ids, so the rig decides which downloads count as scheduled without
// building any schedule.
class BenchSchedules : public AbstractDownloadsScheduleRecordsKeeper
{
public:
    QSet<qint64> ids;
    bool contains(qint64 id) const override { return ids.contains(id); }
};

// Picks one of four equally likely kinds. Upper bounds are exclusive: the HTTP codes are 404 to
// 406, the network codes 1 to 5 and the file codes 1 to 13.
AbstractError benchError(QRandomGenerator& rng)
{
    switch (rng.bounded(4)) {
    case 0:
        return AbstractError(404 + int(rng.bounded(3)), "HttpError", "b");
    case 1:
        return AbstractError(int(rng.bounded(1, 6)), "QtNetworkError", "b", "network trouble");
    case 2:
        return AbstractError(4, "GenericError", "b");
    default:
        return AbstractError(int(rng.bounded(1, 14)), "QtFileError", "b", "disk trouble");
    }
}

// About a third of the records are finished and a tenth carry an error. An error takes extra
// draws, so one more or one fewer draw here shifts every later record.
AbstractDownloadPersistentInfo benchRecord(qint64 id, QRandomGenerator& rng)
{
    AbstractDownloadPersistentInfo info;
    info.createdBy = 1;
    info.creationTime = QDateTime::fromSecsSinceEpoch(1700000000 + rng.bounded(10000000), Qt::UTC);
    info.title = QStringLiteral("Video %1 part %2").arg(rng.bounded(5000)).arg(rng.bounded(20));
    info.priority = 9 + int(rng.bounded(3));
    // Keeps the initial orders distinct and rising with the id: id 5 gets 15 to 17 and id 6 gets
    // 18 to 20.
    info.order = id * 3 + rng.bounded(3);
    if (rng.bounded(3) == 0)
        info.flags |= AbstractDownloadPersistentInfo::FlagFinished | AbstractDownloadPersistentInfo::FlagFinalDownload;
    if (rng.bounded(10) == 0)
        info.lastError = benchError(rng);
    AbstractDownloadFileInfo file;
    file.path = info.title + QStringLiteral(".mp4");
    file.size = rng.bounded(1, 1 << 30);
    info.files = {file};
    return info;
}

// One rig serves every row of the table, so the changes pile up from run to run and later rows
// sort data that earlier rows have altered.
struct BenchRig
{
    QSharedPointer<AbstractDownloadsInfosKeeper> infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTime =
        QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
    QSharedPointer<ParentsWithChildDownloadsSummInfoManager> summ;
    QSharedPointer<BenchSchedules> schedules = QSharedPointer<BenchSchedules>::create();
    QRandomGenerator rng{20261217};

    // Records and links are complete before the keepers receive them, and the keepers are filled
    // before the summary manager is built over them.
    BenchRig()
    {
        AbstractDownloadsInfosKeeper::InfosHash hash;
        AbstractDownloadsRunTimeInfosKeeper::InfosList rts;
        for (qint64 id = 1; id <= s_benchRecords; ++id) {
            auto info = AbstractDownloadsInfosKeeper::InfoPtr::create(benchRecord(id, rng));
            AbstractDownloadRunTimeInfo rt;
            if (rng.bounded(100) == 0)
                rt.flags |= AbstractDownloadsSortedPersistentInfos::UnacceptablySlowFlag;
            if (rng.bounded(20) == 0)
                rt.live.edit().running = true;
            if (rng.bounded(50) == 0)
                rt.lockReason = QStringLiteral("moving");
            if (rng.bounded(100) == 0)
                schedules->ids.insert(id);
            rts.append({id, rt});
            hash.insert(id, info);
        }
        // The first parents each list the ten records after the parents' block.
        for (qint64 p = 1; p <= s_benchParents; ++p) {
            auto& parent = *hash[p];
            for (int c = 0; c < s_benchChildrenPerParent; ++c) {
                // Parent 1 gets 1001 to 1010 and parent 1000 gets 10991 to 11000, so the blocks
                // never overlap and no child has two parents.
                const qint64 child = s_benchParents + (p - 1) * s_benchChildrenPerParent + c + 1;
                parent.rarelySet.edit().childrenDownloadsIds.append(child);
                // The link is written on both sides, in the parent's list and in the child; the
                // two must agree.
                hash[child]->parentDownloadId = p;
            }
        }
        runTime->reset(rts);
        infos->reset(hash);
        summ = QSharedPointer<ParentsWithChildDownloadsSummInfoManager>::create(infos, runTime);
    }

    // Ids are drawn with repetition, so 1000 updates may touch slightly fewer than 1000 records.
    void changeSome()
    {
        for (int i = 0; i < s_benchChanged; ++i) {
            // The upper bound is exclusive; the added 1 lets the last id, 100000, be drawn.
            const qint64 id = rng.bounded(1, s_benchRecords + 1);
            // Starts from the current record, because a fresh one has no parent or children and
            // storing it whole would cut the links.
            AbstractDownloadPersistentInfo info = infos->info(id);
            const AbstractDownloadPersistentInfo fresh = benchRecord(id, rng);
            info.title = fresh.title;
            // Moves the record far from its old place: id 20000 has a fresh order of 60000 to
            // 60002 and lands between 10000 and 110001. Orders may now coincide.
            info.order = fresh.order + rng.bounded(-50000, 50000);
            info.creationTime = fresh.creationTime;
            info.files = fresh.files;
            info.priority = fresh.priority;
            info.lastError = fresh.lastError;
            // Only the two lowest bits come from the fresh record; all the other flags stay as
            // they were.
            info.flags = (info.flags & ~quint64(0x3)) | (fresh.flags & 0x3);
            infos->update(id, info);
        }
    }
};

double benchMedian(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    BenchRig rig;
    std::printf("%d records, %d parents with %d children each, %d changed before each re-sort; "
                "median of %d runs, ms\n",
                s_benchRecords, s_benchParents, s_benchChildrenPerParent, s_benchChanged, s_benchRuns);
    std::printf("key  slowAndPriorityFirst  re-sort  (1000 updates)\n");
    bool allWithinGoal = true;
    for (int key = 1; key <= 6; ++key) {
        for (bool slowFirst : {false, true}) {
            // Each row has its own view, gone before the next is built, so the updates never have
            // to serve two views of this loop. Key 5 alone passes 1 as the second sort value.
            AbstractDownloadsSortedPersistentInfos sorted(rig.infos, rig.runTime, rig.summ, rig.schedules, slowFirst,
                                                          {AbstractDownloadPersistentInfoSortBy(key), key == 5 ? 1 : 0},
                                                          {}, 0);
            QList<double> resorts, updates;
            for (int run = 0; run < s_benchRuns; ++run) {
                QElapsedTimer clock;
                clock.start();
                // This time also includes drawing the fresh records, not just storing them.
                rig.changeSome();
                updates.append(clock.nsecsElapsed() / 1e6);
                clock.restart();
                // The view lives on this thread, so the call by name runs directly and the sort is
                // over when it returns. A queued call would leave the clock with nothing to
                // measure.
                QMetaObject::invokeMethod(&sorted, "sortSorted");
                resorts.append(clock.nsecsElapsed() / 1e6);
                // Let the pending timer run its (now idle) re-sort outside the measurement.
                QThread::msleep(10);
                QCoreApplication::processEvents();
            }
            const double median = benchMedian(resorts);
            // One row with a median above 50 ms settles the verdict for the whole table. The
            // update times play no part in it, and the exit status is 0 either way.
            allWithinGoal = allWithinGoal && median <= 50.0;
            std::printf("%3d  %-20s  %7.1f  (%.1f)\n", key, slowFirst ? "on" : "off", median, benchMedian(updates));
        }
    }
    std::printf("goal (each re-sort at most 50 ms): %s\n", allWithinGoal ? "met" : "missed");
    return 0;
}
