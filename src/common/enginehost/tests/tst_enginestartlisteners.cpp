/*
 * Stores a small library of finished, missing, partial, failed, parented and folderless records,
 * starts the engine on it and compares what its long-lived listeners hold with what newly built
 * ones read from the same keepers. Files and records are written before the start, because the
 * load picks them up there. The comparison runs in the engine's thread, once right after the start
 * and then repeatedly until it agrees. Differences come back as text, so an empty string means
 * agreement. Closing checks on single ids keep two equally empty sides from passing.
 */
#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

#include "enginehostrun.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "inet/qt/download/manager/parentswithchilddownloadssumminfomanager.h"
#include "qt/misc/downloadsruntimestoragesmanager.h"

// The engine's listeners exist before its load and follow it through the
// keepers' announcements; fresh ones made once the engine has started read
// the loaded keepers whole. Both must hold the same.

namespace {

// Goes with records whose 100 of 100 bytes are done; records 3 and 9 pass 0 instead and are
// expected among the unfinished.
constexpr quint64 StoredFinishedWithNoError = AbstractDownloadPersistentInfo::FlagFinalDownload |
                                  AbstractDownloadPersistentInfo::FlagFinished |
                                  AbstractDownloadPersistentInfo::FlagFinishedWithNoError;

// A failed QVERIFY here leaves only this helper, not the test, so the caller has to ask
// QTest::currentTestFailed() afterwards.
void writeFileOfSize(const QString& path, qint64 size)
{
    // QFile::open creates the file but not its folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(QByteArray(int(size), 'x')) == size);
}

// A QSet has no fixed order, so the ids are sorted to keep failure messages stable: {6, 2} gives
// "2,6", an empty set an empty string.
QString idsText(const QSet<qint64>& ids)
{
    QList<qint64> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    QStringList parts;
    for (qint64 id : sorted)
        parts.append(QString::number(id));
    return parts.join(',');
}

// What the engine's objects hold against what fresh ones over the same
// keepers read; empty when they agree. Runs in the engine's thread.
QString startListenersDifferences(const DmCoreDownloadsModule& e)
{
    QStringList out;
    // Built over the engine's own summary manager, so a wrong summary would feed both trackers
    // alike; the summaries are therefore compared on their own further down.
    AbstractDownloadsTracker fresh(e.m_infosKeeper, e.m_runTimeInfosKeeper, e.m_summInfoManager, nullptr);
    const AbstractDownloadsTracker& held = *e.m_downloadsTracker;
    const auto compare = [&out](const char* what, const QSet<qint64>& a, const QSet<qint64>& b) {
        if (a != b)
            out.append(QString("%1: engine %2, fresh %3").arg(what, idsText(a), idsText(b)));
    };
    compare("all", held.allIds(), fresh.allIds());
    compare("no parent", held.idsWithNoParent(), fresh.idsWithNoParent());
    compare("finished", held.finishedIds(), fresh.finishedIds());
    compare("unfinished", held.nonFinishedIds(), fresh.nonFinishedIds());
    compare("unfinished with automatic start", held.nonFinishedIdsWithAutoStart(), fresh.nonFinishedIdsWithAutoStart());
    compare("running", held.runningIds(), fresh.runningIds());
    compare("failed", held.failedIds(), fresh.failedIds());
    compare("all files missing", held.missingAllFilesIds(), fresh.missingAllFilesIds());
    compare("startable", held.canBeStartedByUserIds(), fresh.canBeStartedByUserIds());
    compare("stoppable", held.canBeStoppedByUserIds(), fresh.canBeStoppedByUserIds());

    // The storages: a whole pass now must change none of the start's.
    QHash<qint64, int> storages;
    // Taken before the reset, because the values after it are read from the same keeper.
    for (qint64 id : e.m_infosKeeper->ids())
        storages.insert(id, e.m_runTimeInfosKeeper->info(id).storageId);
    // Acts on the engine's live manager, not on a copy, so it comes after the trackers are
    // compared, and a later round starts from what this one left.
    e.m_runtimeStoragesManager->reset();
    ParentsWithChildDownloadsSummInfoManager summaries(e.m_infosKeeper, e.m_runTimeInfosKeeper);
    for (qint64 id : e.m_infosKeeper->ids()) {
        const int storage = e.m_runTimeInfosKeeper->info(id).storageId;
        if (storage != storages.value(id))
            out.append(QString("#%1 storage: start %2, whole pass %3").arg(id).arg(storages.value(id)).arg(storage));
        // Presence is settled first: with a summary on one side only there are no fields to
        // compare.
        if (e.m_summInfoManager->hasSummInfo(id) != summaries.hasSummInfo(id)) {
            out.append(QString("#%1 has a summary: engine %2").arg(id).arg(e.m_summInfoManager->hasSummInfo(id)));
            continue;
        }
        // Both sides agree on presence by now, so asking one is enough.
        if (!summaries.hasSummInfo(id))
            continue;
        const AbstractDownloadSummInfo a = e.m_summInfoManager->summInfo(id), b = summaries.summInfo(id);
        if (a.finished != b.finished || a.size != b.size || a.bytesDownloaded != b.bytesDownloaded ||
            a.allFilesMissing != b.allFilesMissing || a.someFilesMissing != b.someFilesMissing ||
            a.hasCreatedFiles != b.hasCreatedFiles || a.allFilesTypes != b.allFilesTypes)
            out.append(QString("#%1 summary differs").arg(id));
    }
    return out.join('\n');
}

} // namespace

class TstEngineStartListeners : public QObject
{
    Q_OBJECT
private slots:
    void listenersFedByTheLoadHoldWhatFreshOnesRead();
};

void TstEngineStartListeners::listenersFedByTheLoadHoldWhatFreshOnesRead()
{
    EngineHome home;
    const QString folder = home.downloadsFolder();
    // A second storage where the machine has one.
    const bool haveShm = QStorageInfo("/dev/shm").isValid() && QStorageInfo("/dev/shm").rootPath() == "/dev/shm";
    // QStorageInfo reports the mount holding a path, so a root path equal to the path itself tells
    // a real mount from a plain folder. Without one, record 7 goes to another folder under home
    // and the check for two distinct storages is skipped.
    QTemporaryDir onShm(haveShm ? QString("/dev/shm/tst_enginestartlisteners-XXXXXX") : home.dir.filePath("other-XXXXXX"));
    QVERIFY(onShm.isValid());
    const QString other = onShm.path();
    const QUrl url("http://127.0.0.1:9/x.bin");
    using Info = AbstractDownloadPersistentInfo;

    // The id must match the parent and child links set above the list; fileOnDisk decides whether
    // the record's file is really written.
    struct Kind
    {
        qint64 id;
        Info info;
        bool fileOnDisk;
    };
    const auto finished = [&](const QString& in, const QString& name) {
        return oneFileRecord(url, in, name, 100, 100, StoredFinishedWithNoError);
    };
    Info parent = finished(folder, "batch");
    // With no files of its own, the parent can show file types in its summary only through its
    // children.
    parent.files.clear();
    parent.rarelySet.edit().childrenDownloadsIds = {5, 6};
    Info childOnDisk = finished(folder, "child-a.mp4"), childMissing = finished(folder, "child-b.mp3");
    // The link is stored in both directions: record 4 lists 5 and 6, and each of them names 4.
    childOnDisk.parentDownloadId = childMissing.parentDownloadId = 4;
    Info noFolder = finished(QString(), "nowhere.bin");
    // Neither a folder nor a file leaves nothing to derive a storage from; -1 is expected for this
    // record at the end.
    noFolder.destination = {};
    noFolder.files.clear();
    Info failed = oneFileRecord(url, folder, "failed.bin", 100, 40, 0);
    failed.lastError = AbstractError(404, "HttpError", "Not Found");
    const QList<Kind> kinds = {
        {1, finished(folder, "on-disk.zip"), true},
        {2, finished(folder, "missing.bin"), false},
        // Unfinished with its partial file: running when the last run quit.
        {3, oneFileRecord(url, folder, "partial.bin", 100, 40, 0), true},
        {4, parent, false},
        {5, childOnDisk, true},
        {6, childMissing, false},
        {7, finished(other, "elsewhere.bin"), true},
        {8, noFolder, false},
        {9, failed, true},
    };
    QList<QPair<qint64, Info>> records;
    for (const Kind& kind : kinds) {
        records.append({kind.id, kind.info});
        // The file gets as many bytes as its first section has done: 100 for record 1, 40 for
        // record 3. The records without files have fileOnDisk false, so value(0) never falls back
        // to a default here.
        if (kind.fileOnDisk)
            writeFileOfSize(kind.info.destination.path + "/" + kind.info.files.value(0).path,
                            kind.info.files.value(0).sections.value(0).done);
    }
    storeRecords(home, records);
    // Without this the test would go on with an incomplete library after a helper had failed.
    if (QTest::currentTestFailed())
        return;

    auto host = makeEngineHost(engineOptions(home, home.modulesFolder({"downloadsweb"})));
    QVERIFY(host);
    QVERIFY(host->startEngine());
    const auto& e = *host->dmCore()->m_downloadsModule;
    QCOMPARE(e.m_infosKeeper->ids().size(), kinds.size());
    // Between two events of the engine's thread, right after the start and
    // later, once the automatic start and the check of the files have run.
    QString atStart, later = "not compared";
    // The result is captured by reference and read on the next line, so this relies on the call
    // returning only after the lambda has run.
    host->runInNetworkThread([&] { atStart = startListenersDifferences(e); });
    QVERIFY2(atStart.isEmpty(), qPrintable(atStart));
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // The macro evaluates the whole expression again on each try, so every try makes a new
            // comparison. A difference seen while the engine is still working is tolerated; one
            // lasting 10 seconds fails.
            host->runInNetworkThread([&] { later = startListenersDifferences(e); });
            return later.isEmpty();
        }(),
        10000);
    // Not vacuous: the library's kinds reached the views.
    QSet<qint64> missing, unfinished, withParent;
    bool parentSummed = false;
    // -2 satisfies none of the checks below, unlike -1, which is the expected answer for record 8.
    int storageOnDisk = -2, storageElsewhere = -2, storageNowhere = -2;
    host->runInNetworkThread([&] {
        missing = e.m_downloadsTracker->missingAllFilesIds();
        unfinished = e.m_downloadsTracker->nonFinishedIds();
        withParent = e.m_downloadsTracker->allIds() - e.m_downloadsTracker->idsWithNoParent();
        // hasSummInfo guards the read of the summary.
        parentSummed = e.m_summInfoManager->hasSummInfo(4) && e.m_summInfoManager->summInfo(4).allFilesTypes != 0;
        storageOnDisk = e.m_runTimeInfosKeeper->info(1).storageId;
        storageElsewhere = e.m_runTimeInfosKeeper->info(7).storageId;
        storageNowhere = e.m_runTimeInfosKeeper->info(8).storageId;
    });
    // Record 1 has its file, so its absence shows that the set doesn't simply hold everything.
    QVERIFY2(missing.contains(2) && missing.contains(6) && !missing.contains(1), qPrintable(idsText(missing)));
    QVERIFY2(unfinished.contains(3) && unfinished.contains(9), qPrintable(idsText(unfinished)));
    QCOMPARE(withParent, (QSet<qint64> {5, 6}));
    QVERIFY(parentSummed);
    QVERIFY(storageOnDisk >= 0);
    QCOMPARE(storageNowhere, -1);
    if (haveShm)
        QVERIFY(storageElsewhere >= 0 && storageElsewhere != storageOnDisk);
    // Stopped while the home and the second folder still exist; both are declared before the host
    // and so outlive it.
    QVERIFY(host->stopEngine());
}

QTEST_GUILESS_MAIN(TstEngineStartListeners)
#include "tst_enginestartlisteners.moc"
