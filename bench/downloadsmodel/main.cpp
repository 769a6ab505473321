// Times the sorts and filters of the downloads list model over 100,000
// records, from the call to the model's last notification (the median of
// several runs of each), and prints the heap the view and the model take
// per row; then the model's and its figures' first builds, and a run-time
// change of every download (their files found missing, and back) as the
// start makes it, and of nine in ten with the missing-files filter on. An
// argument limits it to the operations whose names hold it.
#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsinfoschanger.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/parentswithchilddownloadssumminfomanager.h"
#include "models/abstractuidownloadsmodel.h"
#include "models/abstractuidownloadsmodeltracker.h"
#include "tags/abstractuidownloadstagsmanager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QRandomGenerator>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int s_modelBenchRecords = 100000;
// Parents are ids 1 to 1000 and their children the 10,000 ids after them, so s_modelBenchRecords
// must be at least 11,000.
constexpr int s_modelBenchParents = 1000;
constexpr int s_modelBenchChildren = 10;
// Must not be 0, which the tag filter's switch below passes to turn the filter off.
constexpr int s_modelBenchTag = 7;
// Odd, so the median of a plain series is its true middle value, the fourth of seven.
constexpr int s_modelBenchRuns = 7;

// Tags of a fixed set of downloads; nothing changes while the bench runs.
class ModelBenchTags : public AbstractUiDownloadsTagsManager
{
public:
    QHash<qint64, QList<int>> tagsOf;

    QList<int> allTagsIds() const override { return {s_modelBenchTag}; }
    // The tag id is listed but has no object behind it: whoever asks for one gets null.
    AbstractUiDownloadsTagManager* tag(int) const override { return nullptr; }
    void acquireNextTagId() override {}
    void addTag(int, QString, QColor) override {}
    void removeTag(int) override {}
    // An untagged download gets an empty list, and the lookup adds nothing to the hash.
    QList<int> downloadTags(qlonglong downloadId) const override { return tagsOf.value(downloadId); }
    void changeDownloadsTag(QList<double>, int, bool) override {}
};

class ModelBenchChanger : public AbstractDownloadsInfosChanger
{
public:
    // Hands out no changer, so the model cannot alter the records through this object while it is
    // being timed.
    QSharedPointer<AbstractDownloadInfoChanger> downloadInfoChanger(qint64) override { return {}; }
    void setDownloadsOrder(QList<qint64>, QList<qint64>) override {}
};

// Draws from the generator shared by the whole rig, so an added or removed draw here shifts the
// values of everything made after it.
AbstractDownloadPersistentInfo modelBenchRecord(qint64 id, QRandomGenerator& rng)
{
    AbstractDownloadPersistentInfo info;
    info.createdBy = 1;
    info.creationTime = QDateTime::fromSecsSinceEpoch(1700000000 + rng.bounded(10000000), Qt::UTC);
    // The first number runs from 0 to 4999: 1,111 of these begin with 1 and 111 with 12, which
    // sets how many titles start with the texts the title filter is given later.
    info.title = QStringLiteral("Video %1 part %2 of %3").arg(rng.bounded(5000)).arg(rng.bounded(20)).arg(id % 97);
    info.priority = 9 + int(rng.bounded(3));
    // Equal to the id, so sorting by order and sorting by id ask for the same sequence of rows.
    info.order = id;
    info.destination.type = DdtFolder;
    info.destination.path = QStringLiteral("/home/user/Downloads");
    info.source.url = QUrl(QStringLiteral("https://example.com/v/%1").arg(id));
    info.flags = AbstractDownloadPersistentInfo::FlagFinalDownload;
    if (rng.bounded(3) == 0)
        info.flags |= AbstractDownloadPersistentInfo::FlagFinished;
    // Drawn apart from the finished flag, so some finished downloads carry an error too. The codes
    // run from 404 to 406.
    if (rng.bounded(10) == 0)
        info.lastError = AbstractError(404 + int(rng.bounded(3)), "HttpError", "b");
    // One to three files, each of at least one byte and less than 1 GiB.
    const int files = 1 + int(rng.bounded(3));
    for (int f = 0; f < files; ++f) {
        AbstractDownloadFileInfo file;
        file.path = info.title + QStringLiteral(" %1.mp4").arg(f);
        file.size = rng.bounded(1, 1 << 30);
        info.files.append(file);
    }
    return info;
}

struct ModelBenchRig
{
    QSharedPointer<AbstractDownloadsInfosKeeper> infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTime =
        QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
    QSharedPointer<ParentsWithChildDownloadsSummInfoManager> summ;
    QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> schedules =
        QSharedPointer<AbstractDownloadsScheduleRecordsKeeper>::create();
    QSharedPointer<ModelBenchTags> tags = QSharedPointer<ModelBenchTags>::create();
    // A fixed seed gives the same list in every process, so the figures of two runs of the bench
    // can be compared. Declared with its value because the constructor draws from it at once.
    QRandomGenerator rng{20261217};

    // Fills plain containers first and hands them to the keepers in one reset each, so links
    // between records can still be written straight into the hash. About one download in ten runs,
    // one in 200 lacks files and one in 20 is tagged.
    ModelBenchRig()
    {
        AbstractDownloadsInfosKeeper::InfosHash hash;
        AbstractDownloadsRunTimeInfosKeeper::InfosList rts;
        for (qint64 id = 1; id <= s_modelBenchRecords; ++id) {
            hash.insert(id, AbstractDownloadsInfosKeeper::InfoPtr::create(modelBenchRecord(id, rng)));
            AbstractDownloadRunTimeInfo rt;
            if (rng.bounded(10) == 0) {
                rt.live.edit().running = true;
                rt.live.edit().tasks = 0x1;
                rt.live.edit().payloadDownloadSpeed = rng.bounded(1, 1 << 20);
                rt.live.edit().tasksProgress.insert(AdtTransfer, {rng.bounded(100), 100});
            }
            if (rng.bounded(200) == 0)
                rt.flags |= AbstractDownloadRunTimeInfo::FlagMissingFiles;
            // Only downloads that run or lack files get a run-time record, roughly 10,450 of the
            // 100,000.
            if (rt.live->running || rt.flags)
                rts.append({id, rt});
            if (rng.bounded(20) == 0)
                tags->tagsOf.insert(id, {s_modelBenchTag});
        }
        for (qint64 p = 1; p <= s_modelBenchParents; ++p) {
            // Refers to the record behind the hash's pointer, so the edits reach the one the
            // keeper is given. Every id used here was inserted above; for an absent one,
            // operator[] would add a null pointer.
            auto& parent = *hash[p];
            for (int c = 0; c < s_modelBenchChildren; ++c) {
                // Consecutive blocks that don't overlap: parent 1 gets 1001 to 1010, parent 1000
                // gets 10991 to 11000. No child is itself a parent.
                const qint64 child = s_modelBenchParents + (p - 1) * s_modelBenchChildren + c + 1;
                parent.rarelySet.edit().childrenDownloadsIds.append(child);
                hash[child]->parentDownloadId = p;
            }
        }
        runTime->reset(rts);
        infos->reset(hash);
        // Comes last because it is built over both keepers, which hold their data only now.
        summ = QSharedPointer<ParentsWithChildDownloadsSummInfoManager>::create(infos, runTime);
    }
};

// Sorts its own copy and returns the upper middle value: index 3 of seven runs, index 7 of
// fourteen. The values must not be empty.
double modelBenchMedian(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Large blocks (the row vector) come from their own mappings, which the
// arena's count leaves out.
size_t modelBenchHeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::printf("filling %d records...\n", s_modelBenchRecords);
    ModelBenchRig rig;

    malloc_trim(0);
    // The rig is complete by now, so whatever is allocated between this and the second reading
    // counts as the view's and the model's.
    const size_t heapBefore = modelBenchHeapInUse();
    auto model = QSharedPointer<AbstractUiDownloadsModel>::create(rig.infos, rig.runTime, rig.summ, rig.schedules,
                                                                  rig.tags, nullptr,
                                                                  QSharedPointer<ModelBenchChanger>::create());
    // A first list's later rows are made beside: the figures are of every row.
    model->finishRows();
    const size_t heapAfter = modelBenchHeapInUse();
    std::printf("rows %d, heap of the view and the model: %.0f bytes per row\n", model->rowCount(),
                double(heapAfter - heapBefore) / double(std::max(1, model->rowCount())));

    // The time of the model's last notification since the call started.
    QElapsedTimer clock;
    qint64 lastNotificationNs = 0;
    // Each signal overwrites the time, so the last one before the call returns stands. Changes
    // announced by signals not connected here, such as layoutChanged, would not be timed.
    auto note = [&] { lastNotificationNs = clock.nsecsElapsed(); };
    QObject::connect(model.data(), &QAbstractItemModel::modelReset, note);
    QObject::connect(model.data(), &QAbstractItemModel::rowsRemoved, note);
    QObject::connect(model.data(), &QAbstractItemModel::rowsInserted, note);
    QObject::connect(model.data(), &QAbstractItemModel::dataChanged, note);

    // Returns milliseconds up to the last notification, not to the return of the call. A call that
    // sends none gives 0, because the time is cleared first.
    auto timed = [&](const std::function<void()>& call) {
        lastNotificationNs = 0;
        clock.start();
        call();
        return double(lastNotificationNs) / 1e6;
    };
    // Needs at least one time, as it dereferences the smallest and the largest. The row count is
    // the one at the moment of printing, not during the runs.
    auto report = [&](const char* what, const std::vector<double>& ms) {
        std::printf("%-34s median %7.1f ms (min %.1f, max %.1f)  rows %d\n", what, modelBenchMedian(ms),
                    *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()),
                    model->rowCount());
    };

    const QByteArray only = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    // Part of a name is enough, in the same case: "title" picks both title sorts and the title
    // filter.
    const auto wanted = [&](const QByteArray& name) { return name.contains(only); };

    if (wanted("first build")) {
        std::vector<double> made, figures;
        for (int run = 0; run < s_modelBenchRuns; ++run) {
            QElapsedTimer madeClock;
            madeClock.start();
            // A second model over the same keepers, while the first stays alive. finishRows is
            // inside the timing, so rows made later count as well.
            auto another = QSharedPointer<AbstractUiDownloadsModel>::create(
                rig.infos, rig.runTime, rig.summ, rig.schedules, rig.tags, nullptr,
                QSharedPointer<ModelBenchChanger>::create());
            another->finishRows();
            made.push_back(double(madeClock.nsecsElapsed()) / 1e6);
            // Restarted so that the tracker's figure leaves out the model it is built on. Both are
            // destroyed after the clock was read, the tracker before its model.
            madeClock.start();
            AbstractUiDownloadsModelTracker tracker(another);
            figures.push_back(double(madeClock.nsecsElapsed()) / 1e6);
        }
        report("first build: view and rows", made);
        report("first build: the list's figures", figures);
    }
    if (wanted("run-time change of every download")) {
        const QList<qint64> ids = rig.infos->ids();
        AbstractUiDownloadsModelTracker tracker(model);
        int rowSignals = 0;
        QObject::connect(model.data(), &QAbstractItemModel::dataChanged, [&] { ++rowSignals; });
        std::vector<double> ms;
        // Even runs set the flag and odd ones clear it, so each run is a real change, and after
        // the 14 runs no download has it.
        for (int run = 0; run < 2 * s_modelBenchRuns; ++run) {
            const quint64 flag = run % 2 ? 0 : AbstractDownloadRunTimeInfo::FlagMissingFiles;
            ms.push_back(timed([&] {
                QList<qint64> added, changed;
                for (qint64 id : ids)
                    rig.runTime->updateFlags(id, flag, AbstractDownloadRunTimeInfo::FlagMissingFiles, added, changed);
                // The lists gathered over the whole loop are announced in one call. They are new
                // in each run, so no id is carried over from the change before.
                rig.runTime->announceChanges(added, changed);
            }));
        }
        report("run-time change of every download", ms);
        std::printf("(%d row signals per change)\n", rowSignals / (2 * s_modelBenchRuns));
    }
    if (wanted("nine in ten downloads' files gone under the missing-files filter")) {
        // The rows without missing files listed while the start finds nine
        // in ten downloads' files gone: one change leaves most rows out, the
        // rest scattered among them.
        const QList<qint64> ids = rig.infos->ids();
        // Set before the timing starts, so the runs measure rows leaving and returning, not the
        // switch of the filter.
        model->setMissingFilesFilter(AbstractDownloadsUi::MffAcceptNormal);
        std::vector<double> ms;
        int listed = 0;
        for (int run = 0; run < 2 * s_modelBenchRuns; ++run) {
            const quint64 flag = run % 2 ? 0 : AbstractDownloadRunTimeInfo::FlagMissingFiles;
            ms.push_back(timed([&] {
                QList<qint64> added, changed;
                for (qint64 id : ids) {
                    // Multiples of ten are left as they are, so at most 10,000 downloads remain
                    // listed while the others' files are gone.
                    if (id % 10)
                        rig.runTime->updateFlags(id, flag, AbstractDownloadRunTimeInfo::FlagMissingFiles, added,
                                                 changed);
                }
                rig.runTime->announceChanges(added, changed);
            }));
            // Only the runs that set the flag are counted; after the others the rows are back.
            if (flag)
                listed = model->rowCount();
        }
        report("nine in ten downloads' files gone under the missing-files filter", ms);
        std::printf("(%d rows listed while they are gone)\n", listed);
        // The operations below expect the full list.
        model->setMissingFilesFilter(AbstractDownloadsUi::MffOff);
    }

    // The position is the sort key's numeric value, cast to the enum in the timed call; the loop
    // starts at 1, so the first entry only fills the place of 0.
    static const char* const keyNames[] = {"", "creation time", "title", "size", "id", "order", "status"};
    for (int key = 1; key <= 6; ++key) {
        for (int order : {0, 1}) {
            const QByteArray name = QByteArray("sort by ") + keyNames[key] + (order ? " desc" : " asc");
            if (!wanted(name))
                continue;
            std::vector<double> ms;
            // The untimed sort before each timed one is by id (4) when creation time (1) is
            // measured, and by creation time otherwise, so the key itself changes and not just the
            // direction.
            for (int run = 0; run < s_modelBenchRuns; ++run) {
                // Away and back, so that each timed call changes the sort.
                model->setSortBy({AbstractDownloadPersistentInfoSortBy(key == 1 ? 4 : 1), 0});
                ms.push_back(timed([&] { model->setSortBy({AbstractDownloadPersistentInfoSortBy(key), order}); }));
            }
            report(name.constData(), ms);
        }
    }
    // The last sort above depends on the argument; this gives the filters the same order to work
    // in whichever operations were chosen.
    model->setSortBy({AdpiSortByCreationTime, 1});

    std::vector<double> partial, full, clear;
    for (int run = 0; run < s_modelBenchRuns && wanted("title filter"); ++run) {
        // The untimed start: "video 12" then extends this text and can only narrow its rows, while
        // "video 13" does not extend "video 12" and needs rows that it left out.
        model->setDownloadsTitleFilter(QStringLiteral("video 1"));
        partial.push_back(timed([&] { model->setDownloadsTitleFilter(QStringLiteral("video 12")); }));
        full.push_back(timed([&] { model->setDownloadsTitleFilter(QStringLiteral("video 13")); }));
        clear.push_back(timed([&] { model->setDownloadsTitleFilter(QString()); }));
    }
    // Empty when the title filter was not asked for, and report cannot take an empty series.
    if (!full.empty()) {
        report("title filter one longer (partial)", partial);
        report("title filter replaced (full)", full);
        report("title filter cleared", clear);
    }

    // A filter to time both ways. set(false) has to undo set(true) completely, because the next
    // run and the next filter start from the list it leaves.
    struct Switch
    {
        const char* name;
        std::function<void(bool)> set;
    };
    const Switch switches[] = {
        {"states filter (running)",
         [&](bool on) { model->setDownloadsStatesFilter(on ? AbstractDownloadsUi::FilterRunning : 0); }},
        {"tag filter", [&](bool on) { model->setTagIdFilter(on ? s_modelBenchTag : 0); }},
        {"missing-files filter",
         [&](bool on) {
             model->setMissingFilesFilter(on ? AbstractDownloadsUi::MffAcceptMissingFiles : AbstractDownloadsUi::MffOff);
         }},
        {"parent filter (-2)", [&](bool on) { model->setParentDownloadIdFilter(on ? -2 : -1); }},
    };
    for (const Switch& s : switches) {
        if (!wanted(s.name))
            continue;
        std::vector<double> on, off;
        int onRows = 0;
        for (int run = 0; run < s_modelBenchRuns; ++run) {
            on.push_back(timed([&] { s.set(true); }));
            // Read between the two timed calls, while the filter is on; report prints the count
            // after it is off, hence the separate line below.
            onRows = model->rowCount();
            off.push_back(timed([&] { s.set(false); }));
        }
        std::printf("(%d rows while on)\n", onRows);
        report((QByteArray(s.name) + " on").constData(), on);
        report((QByteArray(s.name) + " off").constData(), off);
    }
    return 0;
}
