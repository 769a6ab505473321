#include <QPointer>
#include "managerrig.h"
#include "testlogcapture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <thread>

namespace {

using MgrDownloadPtr = QSharedPointer<AbstractDownload>;

constexpr quint64 kMgrFinal = 0x1;
constexpr quint64 kMgrFinished = 0x2;
constexpr quint64 kMgrPointless = 0x8000;
constexpr quint64 kMgrEndless = 0x1000000;
constexpr quint64 kMgrBuilding = 0x2000;

// A new download of the fake module, not yet added.
QSharedPointer<BuildingFakeDownload> mgrNewDownload(qint64 id, quint64 flags = kMgrFinal)
{
    QSharedPointer<BuildingFakeDownload> d(new BuildingFakeDownload(id), &QObject::deleteLater);
    d->record = ManagerRig::record(flags);
    return d;
}

} // namespace

class TestDownloadsManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qRegisterMetaType<MgrDownloadPtr>();
        qRegisterMetaType<QSharedPointer<CreatingDownloadAccompanyingInfo>>();
        QVERIFY(buildingModuleProvider("downloadsprobe"));
    }

    // New downloads get a UUID and their folder, one notification per keeper;
    // an id the keeper holds, or one the list repeats, is refused and the
    // held record stays as it was.
    void addDownloadsRefusesTakenIds()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        ManagerRig rig;
        AbstractDownloadPersistentInfo kept = ManagerRig::record();
        kept.title = "kept";
        rig.store(1, kept);
        AbstractDownloadsManager& manager = rig.start();
        QSignalSpy added(&manager, &AbstractDownloadsManager::added);
        QSignalSpy keeperAdded(rig.infos.data(), &AbstractDownloadsInfosKeeper::added);

        const auto fresh = mgrNewDownload(2);
        fresh->record.uuid = QUuid();
        fresh->record.destination = {DdtFolder, tmp.path() + "/a/../b/c", {}};
        const auto taken = mgrNewDownload(1);
        taken->record.title = "intruder";
        const auto repeated = mgrNewDownload(2);
        QVERIFY(QDir(tmp.path()).mkdir("a"));
        QFile blocker(tmp.path() + "/file");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const auto noFolder = mgrNewDownload(3);
        noFolder->record.destination = {DdtFolder, tmp.path() + "/file/sub", {}};

        QList<qint64> savedWhenAnnounced;
        connect(&manager, &AbstractDownloadsManager::added, this,
                [&] { savedWhenAnnounced = rig.serializer->saves.value(rig.serializer->saves.size() - 1); });
        TestLogCapture log;
        manager.addDownloads({fresh, taken, repeated, noFolder});
        QCOMPARE(added.size(), 1);
        QCOMPARE(added.last().at(0).value<QList<qint64>>(), (QList<qint64>{2, 3}));
        QCOMPARE(keeperAdded.size(), 1);
        QCOMPARE(rig.infos->info(1).title, QString("kept"));
        QVERIFY(!rig.infos->info(2).uuid.isNull());
        QCOMPARE(rig.infos->info(2).destination.path, QDir(tmp.path() + "/b/c").canonicalPath());
        QVERIFY(QDir(tmp.path() + "/b/c").exists());
        QCOMPARE(rig.infos->info(3).destination.path, tmp.path() + "/file/sub");
        QCOMPARE(rig.pack->download(2), MgrDownloadPtr(fresh));
        QCOMPARE(rig.pack->download(1), MgrDownloadPtr());
        QVERIFY(log.text().contains("[AbstractDownloadsManager]: refused to add download #1"));
        QVERIFY(log.text().contains("[AbstractDownloadsManager]: refused to add download #2"));

        // Both new records are written before the announcement, in one call,
        // and the refused ones are not.
        QCOMPARE(savedWhenAnnounced, (QList<qint64>{2, 3}));
        QCOMPARE(rig.serializer->stored.value(1).title, QString("kept"));
        QVERIFY(rig.serializer->stored.contains(2));
    }

    // A record that can't become a live object stays a record: its commands
    // are dropped and nothing overwrites it.
    void animateRefusals_data()
    {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("refusesRecord");
        QTest::addColumn<bool>("animated");
        QTest::newRow("plain") << "fake" << false << false << true;
        QTest::newRow("locked") << "fake" << true << false << false;
        QTest::newRow("module not loaded") << "gone" << false << false << false;
        QTest::newRow("module refuses record") << "fake" << false << true << false;
    }
    void animateRefusals()
    {
        QFETCH(QString, uid);
        QFETCH(bool, locked);
        QFETCH(bool, refusesRecord);
        QFETCH(bool, animated);
        ManagerRig rig;
        rig.store(1, ManagerRig::record(kMgrFinal, uid));
        if (locked)
            rig.locks->locked.insert(1);
        rig.configure = [&](BuildingFakeDownload& d) { d.acceptsInfo = !refusesRecord; };
        AbstractDownloadsManager& manager = rig.start();
        const AbstractDownloadPersistentInfo before = rig.infos->info(1);
        QCOMPARE(!manager.animateDownload(1).isNull(), animated);
        QVERIFY(manager.animateDownload(99).isNull());
        manager.doDownloadCommand(1, AdcStart);
        QCOMPARE(!rig.pack->download(1).isNull(), animated);
        if (!animated) {
            manager.forcedSaver()->saveAllForced();
            QCOMPARE(rig.infos->info(1).title, before.title);
            QCOMPARE(rig.infos->info(1).moduleUid, uid);
            QVERIFY(rig.serializer->saves.isEmpty() || rig.serializer->saves.last().isEmpty());
        } else {
            // A live download is returned as it is, locked or not.
            rig.locks->locked.insert(1);
            QCOMPARE(manager.animateDownload(1), rig.pack->download(1));
            QCOMPARE(rig.live(1)->commands, QList<int>{AdcStart});
        }
    }

    // A running download loses its record only after it reported the stop
    // and the pack let it go; a second release sends no second stop.
    void runningDownloadRemovedAfterItStops()
    {
        ManagerRig rig;
        rig.store(1, ManagerRig::record());
        rig.configure = [](BuildingFakeDownload& d) { d.holdQuery = true; };
        AbstractDownloadsManager& manager = rig.start();
        manager.doDownloadCommand(1, AdcQueryInfo);
        BuildingFakeDownload* d = rig.live(1);
        QVERIFY(d && d->isRunning());
        QSignalSpy packRemoved(rig.pack.data(), &AbstractDownloadsPack::downloadsRemoved);
        QSignalSpy keeperRemoved(rig.infos.data(), &AbstractDownloadsInfosKeeper::removed);
        manager.removeDownloads({1}, "test");
        QVERIFY(!manager.deanimateDownload(1));
        QCOMPARE(d->commands, (QList<int>{AdcQueryInfo, AdcStop}));
        QVERIFY(rig.infos->contains(1));
        QVERIFY(manager.animateDownload(1).isNull());
        QTRY_COMPARE(keeperRemoved.size(), 1);
        QCOMPARE(packRemoved.size(), 1);
        QVERIFY(!rig.infos->contains(1));
        QCOMPARE(rig.serializer->removals.last(), QList<qint64>{1});
    }

    // A build being aborted: removed at once when the builder reports the
    // abort inside abort(), after the download stopped otherwise.
    void removalDuringBuild_data()
    {
        QTest::addColumn<bool>("abortsInside");
        QTest::newRow("abort inside") << true;
        QTest::newRow("abort later") << false;
    }
    void removalDuringBuild()
    {
        QFETCH(bool, abortsInside);
        ManagerRig rig;
        rig.store(1, ManagerRig::record(0));
        rig.configure = [&](BuildingFakeDownload& d) {
            if (abortsInside)
                d.queryError = AbstractError(401, "HttpError", "mgr,1");
            else
                d.holdQuery = true;
        };
        if (abortsInside)
            rig.auth->pending = [](AbstractDownload*) { return true; };
        AbstractDownloadsManager& manager = rig.start();
        manager.doDownloadCommand(1, AdcStart);
        QVERIFY(rig.builder->isBuilding(1));
        QCOMPARE(rig.runTimeFlags(1) & kMgrBuilding, kMgrBuilding);
        if (abortsInside)
            QTRY_VERIFY(rig.auth->isWaitingForAuth(rig.pack->download(1).data()));
        QSignalSpy keeperRemoved(rig.infos.data(), &AbstractDownloadsInfosKeeper::removed);
        manager.removeDownloads({1}, "test");
        QCOMPARE(keeperRemoved.size(), abortsInside ? 1 : 0);
        QTRY_COMPARE(keeperRemoved.size(), 1);
        QVERIFY(!rig.builder->isBuilding(1));
        QVERIFY(!rig.pack->download(1));
        QCOMPARE(rig.runTimeFlags(1) & kMgrBuilding, quint64(0));
    }

    // The last child of a pointless parent takes the parent along, logged;
    // the grandparent, without the flag, keeps an empty list and is saved.
    void pointlessParentsCascade()
    {
        ManagerRig rig;
        rig.store(1, ManagerRig::record());
        rig.store(2, ManagerRig::record(kMgrFinal | kMgrPointless));
        rig.store(3, ManagerRig::record());
        rig.store(4, ManagerRig::record());
        rig.parentOf(1, {2, 4});
        rig.parentOf(2, {3});
        AbstractDownloadsManager& manager = rig.start();
        TestLogCapture log;
        manager.removeDownloads({3}, "test");
        QVERIFY(!rig.infos->contains(3));
        QVERIFY(!rig.infos->contains(2));
        QVERIFY(log.text().contains("[AbstractDownloadsManager]: removing PointlessIfNoChildDownloads download #2"));
        QVERIFY(log.text().contains("[AbstractDownloadsManager]: removing 1 downloads (PointlessIfNoChildDownloads)"));
        QCOMPARE(rig.infos->info(1).rarelySet->childrenDownloadsIds, QList<qint64>{4});
        QVERIFY(manager.forcedSaver()->forcedIds().contains(1));

        // A live parent gets its list through its object; removing it with
        // its child leaves no list to update.
        QVERIFY(manager.animateDownload(1));
        manager.removeDownloads({4}, "test");
        QCOMPARE(rig.live(1)->record.rarelySet->childrenDownloadsIds, QList<qint64>());
        QVERIFY(rig.infos->contains(1));
        manager.removeDownloads({1, 1}, "twice");
        QVERIFY(rig.infos->isEmpty());
    }

    // A start of a download never built runs the build first (flag 0x2000
    // meanwhile) and starts it after; later starts and queries change
    // nothing; a restart awaiting the build is dropped; a stop aborts it.
    void commandsAwaitingTheBuild_data()
    {
        QTest::addColumn<QList<int>>("commands");
        QTest::addColumn<QList<int>>("received");
        QTest::newRow("start") << QList<int>{AdcStart, AdcStart, AdcQueryInfo} << QList<int>{AdcQueryInfo, AdcStart};
        QTest::newRow("restart") << QList<int>{AdcRestart} << QList<int>{AdcQueryInfo};
        QTest::newRow("stop aborts") << QList<int>{AdcStart, AdcStop} << QList<int>{AdcQueryInfo, AdcStop};
    }
    void commandsAwaitingTheBuild()
    {
        QFETCH(QList<int>, commands);
        QFETCH(QList<int>, received);
        ManagerRig rig;
        rig.store(1, ManagerRig::record(0));
        rig.configure = [](BuildingFakeDownload& d) { d.holdQuery = true; };
        AbstractDownloadsManager& manager = rig.start();
        for (int cmd : std::as_const(commands))
            manager.doDownloadCommand(1, AbstractDownloadCommand(cmd));
        BuildingFakeDownload* d = rig.live(1);
        QVERIFY(d);
        QVERIFY(rig.builder->isBuilding(1));
        QCOMPARE(rig.runTimeFlags(1) & kMgrBuilding, kMgrBuilding);
        const bool aborted = commands.contains(AdcStop);
        if (!aborted)
            d->finishQuery();
        QTRY_VERIFY(!rig.builder->isBuilding(1));
        QTest::qWait(50);
        QCOMPARE(rig.runTimeFlags(1) & kMgrBuilding, quint64(0));
        QCOMPARE(d->commands, received);
        QCOMPARE(bool(d->record.flags & kMgrFinal), !aborted);
        // Nothing waits any more: a later stop starts nothing.
        manager.doDownloadCommand(1, AdcStop);
        QTest::qWait(20);
        QCOMPARE(d->commands.count(AdcStart), received.count(AdcStart));
    }

    // A failed build stores its error with the time and starts nothing.
    void failedBuildKeepsItsError()
    {
        ManagerRig rig;
        rig.store(1, ManagerRig::record(0));
        rig.configure = [](BuildingFakeDownload& d) { d.queryError = AbstractError(404, "HttpError", "mgr,2"); };
        AbstractDownloadsManager& manager = rig.start();
        manager.doDownloadCommand(1, AdcStart);
        QTRY_VERIFY(!rig.builder->isBuilding(1));
        QTest::qWait(20);
        BuildingFakeDownload* d = rig.live(1);
        QCOMPARE(d->record.lastError->code, 404);
        QVERIFY(d->record.lastErrorTime.isValid());
        QCOMPARE(d->commands, QList<int>{AdcQueryInfo});
    }

    // Blocked: only stops pass, nothing is replayed. Forbidden: start-like
    // commands are held (the last wins), stops pass at once.
    void blockedAndForbiddenCommands()
    {
        ManagerRig rig;
        rig.store(1, ManagerRig::record());
        rig.store(2, ManagerRig::record());
        rig.configure = [](BuildingFakeDownload& d) { d.holdQuery = true; };
        AbstractDownloadsManager& manager = rig.start();
        manager.doDownloadCommand(1, AdcQueryInfo);
        manager.setCommandsBlocked(true);
        manager.doDownloadCommand(2, AdcStart);
        QVERIFY(!rig.pack->download(2));
        manager.doDownloadCommand(1, AdcStop);
        QCOMPARE(rig.live(1)->commands, (QList<int>{AdcQueryInfo, AdcStop}));
        manager.setCommandsBlocked(false);
        QTest::qWait(20);
        QVERIFY(!rig.pack->download(2));

        QSignalSpy forbidden(&manager, &AbstractDownloadsManager::forbiddenToStart);
        manager.setDownloadForbiddenToStart(2, true, false);
        QVERIFY(manager.isDownloadForbiddenToStart(2));
        manager.doDownloadCommand(2, AdcRestart);
        manager.doDownloadCommand(2, AdcQueryInfo);
        QVERIFY(!rig.pack->download(2));
        manager.setDownloadForbiddenToStart(2, false, true);
        QCOMPARE(rig.live(2)->commands, QList<int>{AdcQueryInfo});
        QVERIFY(rig.live(2)->isRunning());
        manager.setDownloadForbiddenToStart(2, true, false);
        manager.doDownloadCommand(2, AdcStop);
        QCOMPARE(rig.live(2)->commands, (QList<int>{AdcQueryInfo, AdcStop}));
        QTRY_VERIFY(!rig.live(2)->isRunning());
        manager.doDownloadCommand(2, AdcStart);
        manager.setDownloadForbiddenToStart(2, false, false);
        QCOMPARE(rig.live(2)->commands.count(AdcStart), 0);
        QCOMPARE(forbidden.size(), 4);
        TestLogCapture log;
        manager.setDownloadForbiddenToStart(2, false, true);
        QVERIFY(log.text().contains("ASSERTION FAILED: m_forbiddenToStartIds.remove(id)"));
    }

    // Only a running, unfinished, not finalizing endless stream is finalized
    // instead of stopped.
    void finalizeInsteadOfStop_data()
    {
        QTest::addColumn<quint64>("flags");
        QTest::addColumn<bool>("running");
        QTest::addColumn<int>("expected");
        QTest::newRow("running stream") << (kMgrFinal | kMgrEndless) << true << int(AdcFinalize);
        QTest::newRow("running file") << kMgrFinal << true << int(AdcStop);
        QTest::newRow("finished stream") << (kMgrFinal | kMgrEndless | kMgrFinished) << true << int(AdcStop);
        QTest::newRow("stopped stream") << (kMgrFinal | kMgrEndless) << false << -1;
    }
    void finalizeInsteadOfStop()
    {
        QFETCH(quint64, flags);
        QFETCH(bool, running);
        QFETCH(int, expected);
        ManagerRig rig;
        rig.store(1, ManagerRig::record(flags));
        rig.configure = [](BuildingFakeDownload& d) { d.holdQuery = true; };
        AbstractDownloadsManager& manager = rig.start();
        QVERIFY(manager.animateDownload(1));
        if (running)
            manager.doDownloadCommand(1, AdcQueryInfo);
        QCOMPARE(manager.canFinalizeInsteadOfStop(1), expected == AdcFinalize);
        manager.doDownloadCommand(1, AdcStop, false, true);
        const QList<int> commands = rig.live(1)->commands;
        QCOMPARE(commands.isEmpty() ? -1 : commands.last(), running ? expected : -1);
    }

    // Real test downloads: a stored, never-built one is built and started by
    // one start; a command from another thread comes back to the engine's;
    // stopAllDownloads stops it; the shutdown save writes what changed.
    void realTestDownloadStartsAfterItsBuild()
    {
        ManagerRig rig;
        AbstractDownloadPersistentInfo info = ManagerRig::record(0, "downloadsprobe");
        info.source.url = QUrl("test://dsd/probe.bin?size=100m&from=2k&to=1k&interval=1000s");
        rig.store(7, info);
        AbstractDownloadsManager& manager = rig.start();
        std::thread other([&] { manager.doDownloadCommand(7, AdcStart); });
        other.join();
        QVERIFY(!rig.pack->download(7));
        QTRY_VERIFY(rig.pack->download(7) && rig.pack->download(7)->isRunning());
        const MgrDownloadPtr d = rig.pack->download(7);
        QVERIFY(d->info().flags & kMgrFinal);
        QCOMPARE(d->info().files.size(), 1);
        QCOMPARE(rig.runTimeFlags(7) & 0x1, quint64(0x1));
        manager.stopAllDownloads();
        QVERIFY(!d->isRunning());
        QCOMPARE(d->lastError().code, 4);
        manager.deanimateDownloadsAsap({7});
        QVERIFY(!rig.pack->download(7));
        QCOMPARE(rig.runTimeFlags(7) & 0x1, quint64(0));

        // The stop's own write goes out at the end of the event loop's turn.
        QCoreApplication::processEvents();
        rig.serializer->saves.clear();
        rig.manager.reset();
        QCOMPARE(rig.serializer->saves.size(), 1);
        QVERIFY(rig.serializer->stored.value(7).flags & kMgrFinal);
        QCOMPARE(rig.serializer->stored.value(7).lastError->code, 4);
    }

    // A download released within its own registration (as when its files are
    // found missing) is animated again: the command reaches the object that the
    // pack and the savers hold, never the released one.
    void commandAfterReleaseWithinAnimation()
    {
        ManagerRig rig;
        rig.store(1, ManagerRig::record());
        rig.configure = [](BuildingFakeDownload& d) { d.holdQuery = true; };
        AbstractDownloadsManager& manager = rig.start();
        int registrations = 0;
        connect(rig.pack.data(), &AbstractDownloadsPack::downloadsAdded, this, [&](QList<qint64> ids) {
            if (ids.contains(1) && registrations++ == 0)
                manager.deanimateDownload(1);
        });
        manager.doDownloadCommand(1, AdcQueryInfo);
        QCOMPARE(registrations, 2);
        QCOMPARE(rig.created.size(), 2);
        QVERIFY(rig.created.first()->commands.isEmpty());
        QCOMPARE(rig.live(1), rig.created.last());
        QCOMPARE(rig.live(1)->commands, QList<int>{AdcQueryInfo});
        QVERIFY(rig.live(1)->isRunning());
    }

    // Released as soon as it stops or its build ends, never stopped for it;
    // module uids match exactly.
    void deanimateAsap()
    {
        ManagerRig rig;
        rig.store(1, ManagerRig::record());
        rig.store(2, ManagerRig::record(0));
        rig.configure = [](BuildingFakeDownload& d) { d.holdQuery = true; };
        AbstractDownloadsManager& manager = rig.start();
        manager.doDownloadCommand(1, AdcQueryInfo);
        manager.doDownloadCommand(2, AdcStart);
        manager.deanimateModulesDownloadsAsap({"Fake"});
        QVERIFY(rig.pack->download(1) && rig.pack->download(2));
        manager.deanimateModulesDownloadsAsap({"fake"});
        QCOMPARE(rig.live(1)->commands, QList<int>{AdcQueryInfo});
        QVERIFY(rig.live(1)->isRunning());
        rig.live(1)->finishQuery();
        QVERIFY(!rig.pack->download(1));
        // Released, it is deleted later: look at it only while it lives.
        QPointer<BuildingFakeDownload> building = rig.live(2);
        building->finishQuery();
        QVERIFY(!rig.pack->download(2));
        const QList<int> commandsAtRelease = building->commands;
        QTest::qWait(20);
        QCOMPARE(building ? building->commands : commandsAtRelease, QList<int>{AdcQueryInfo});
        QVERIFY(rig.infos->contains(1) && rig.infos->contains(2));
    }

    // After a credentials answer with a retry, a stopped live download starts
    // again; a running one or one that isn't live is left alone.
    void retryAfterAnAnswer()
    {
        ManagerRig rig;
        rig.store(1, ManagerRig::record());
        rig.store(2, ManagerRig::record());
        AbstractDownloadsManager& manager = rig.start();
        QVERIFY(manager.animateDownload(1));
        BuildingFakeDownload* d = rig.live(1);
        emit rig.auth->authProcessed(d, true);
        QTRY_COMPARE(d->commands, QList<int>{AdcStart});
        BuildingFakeDownload other(2);
        emit rig.auth->authProcessed(&other, true);
        QVERIFY(!rig.pack->download(2));
        emit rig.auth->authProcessed(d, false);
        QCOMPARE(d->commands, QList<int>{AdcStart});
    }
};

QTEST_GUILESS_MAIN(TestDownloadsManager)
#include "tst_downloadsmanager.moc"
