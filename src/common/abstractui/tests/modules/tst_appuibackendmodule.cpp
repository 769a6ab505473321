// "UiBackend" on the real engine of this process: an engine host over a
// temporary home and the build's local-files module library.
#include "enginehostrun.h"
#include "inet/qt/download/abstractdownloadserrorsreportsmanager.h"
#include "local/modules/appabstractuibackendmodule.h"
#include "settings/abstractuidownloadsmodules.h"
#include "settings/appabstractuibackendautoshutdownpreventer.h"
#include "moduledestroyorder.h"
#include "testlogcapture.h"
#include "files/abstractuidownloadfilecryptographichash.h"
#include "files/abstractuidownloadsscheduler.h"
#include "files/abstractuifilesops.h"
#include "files/abstractuimovedownloadsfilesmanager.h"
#include "files/abstractuirenamedownloadsfilesmanager.h"
#include "files/abstractuistoragesmanager.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "inet/qt/download/services/abstractdownloadsspeedtracker.h"
#include "inet/qt/download/services/abstractfaileddownloadstracker.h"
#include "inet/qt/download/services/downloadserrorsreportsashttppostjsonmanager.h"
#include "inet/qt/download/services/smartdownloadstracker.h"
#include "local/downloads/dmappuseractionsmanager.h"
#include "manager/abstractuidownloadsmanager.h"
#include "newdownloads/abstractuidownloadbuildandadd.h"
#include "notifications/appnotificationeventsgenerator.h"
#include "settings/abstractuidownloadsautoretrymanager.h"
#include "settings/abstractuiexportimport.h"
#include "settings/abstractuirecentfolders.h"
#include "settings/abstractuisoundnotificationsmanager.h"

#include <QStandardPaths>
#include <QThread>

#include <QMetaType>
#include <QTest>

namespace {

// Runs a real engine host for one test: the constructor builds and starts it, the destructor stops
// it. Tests check started before they call backend(), since the host may be null or not running. A
// module made by backend() works on the host's objects, so it must go before the rig does;
// declaring it after the rig in the test gives that order.
struct BackendEngineRig
{
    explicit BackendEngineRig(const QUrl& reports)
    {
        // The home must exist by now, as both the options and the modules folder come from it. An
        // empty reports address leaves the engine without an errors reports manager.
        host = makeEngineHost(engineOptions(home, home.modulesFolder({"downloadslocal"}), reports));
        started = host && host->startEngine();
    }
    ~BackendEngineRig()
    {
        // The host is null when it could not be made. Stopping comes before shutdown, and both run
        // while the home still exists, because members are destroyed only after this body.
        if (host) {
            host->stopEngine();
            host->shutdown();
        }
    }
    std::unique_ptr<AppAbstractUiBackendModule> backend()
    {
        // Dereferences the host without a check, so it is valid only once started is true. The
        // module comes back constructed but not initialized, which lets a test set options such as
        // setTrackersJoinedLater() first.
        return std::make_unique<AppAbstractUiBackendModule>(host->coreHelper(), host->networkCore(),
                                                            host->downloadsModules(), host->dmCore());
    }

    // Declared before the host so that it is destroyed after it: the engine never outlives the
    // folder it works in.
    EngineHome home;
    std::unique_ptr<AppEngineHost> host;
    bool started = false;
};

// The members the module alone holds, in the order it makes them.
QList<QObject*> ownMembers(const AppAbstractUiBackendModule& m)
{
    // The order matters: the release test expects the exact reverse of it, so a member added to
    // the module belongs here at its place of creation. The list is a snapshot of raw pointers, so
    // call again after a stop to see the nulls. The errors reports manager is left out, since it
    // belongs to the engine and may be absent.
    return {m.m_downloadsModules.data(),
            m.m_recentFolders.data(),
            m.m_userActionsManager.data(),
            m.m_downloadBuildAndAdd.data(),
            m.m_downloadsManager.data(),
            m.m_moveDownloadsFilesManager.data(),
            m.m_renameDownloadsFilesManager.data(),
            m.m_downloadFileCryptographicHash.data(),
            m.m_downloadsScheduler.data(),
            m.m_storagesManager.data(),
            m.m_exportImport.data(),
            m.m_filesOps.data(),
            m.m_soundNotificationsManager.data(),
            m.m_autoShutdownPreventer.data(),
            m.m_downloadsAutoRetryManager.data(),
            m.m_downloadsTracker.data(),
            m.m_downloadsSpeedTracker.data(),
            m.m_failedDownloadsTracker.data(),
            m.m_smartDownloadsTracker.data(),
            m.m_notificationEventsGenerator.data()};
}

// What the tracker and the services over it are; null until they are joined.
QList<QObject*> trackerMembers(const AppAbstractUiBackendModule& m)
{
    // These are the last five entries of ownMembers(), the part that setTrackersJoinedLater(true)
    // holds back until joinTrackers().
    return {m.m_downloadsTracker.data(), m.m_downloadsSpeedTracker.data(), m.m_failedDownloadsTracker.data(),
            m.m_smartDownloadsTracker.data(), m.m_notificationEventsGenerator.data()};
}

// Makes a record that the tracker counts as finished. With createdBy 1 the record shows up in the
// tracker's allIds(), with 0 it does not, and the tracker test builds its expected sets on that
// difference.
AbstractDownloadPersistentInfo finishedRecord(int createdBy)
{
    AbstractDownloadPersistentInfo info;
    info.moduleUid = QStringLiteral("downloadslocal");
    info.flags = 0x3;
    info.createdBy = createdBy;
    info.source.url = QUrl(QStringLiteral("file:///nowhere/f.bin"));
    return info;
}

} // namespace

// Checks the life cycle of the backend module: what initialize(true) makes, what initialize(false)
// releases and in which order, and how the trackers behave when they are joined in a separate
// step. Each test has its own engine, so no list or member carries over from one to the next.
class TstAppUiBackendModule : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Sends the standard writable locations to test folders, so that a run does not touch the
        // settings and data of the user. It has to happen before the first engine starts.
        QStandardPaths::setTestModeEnabled(true);
    }

    void membersMadeAndReleasedInReverse()
    {
        // A non-empty address makes the engine create its errors reports manager, which this test
        // needs. It is a loopback address, so no report leaves the machine.
        BackendEngineRig rig(QUrl("https://127.0.0.1:9/reports"));
        QVERIFY(rig.started);
        // Capture begins before the module is initialized, so that the log lines counted at the
        // end include the first start.
        TestLogCapture log;
        auto backend = rig.backend();
        // Construction alone makes no members; that is the work of initialize(true).
        QVERIFY(!backend->m_downloadsManager && !backend->m_recentFolders);
        backend->initialize(true);
        QVERIFY(!backend->isInitializeRunning());
        QVERIFY(!backend->initFailed(true));

        // These pointers dangle once the module is stopped. Until then they serve the null checks
        // and the connections; afterwards only a new call of ownMembers() may be read.
        const QList<QObject*> members = ownMembers(*backend);
        for (int i = 0; i < members.size(); ++i)
            QVERIFY2(members.at(i), qPrintable(QStringLiteral("member %1 is null").arg(i)));
        QVERIFY(backend->m_downloadsErrorsReportsManager);
        // The module shares the engine's manager and makes none itself. The cast brings the
        // engine's pointer to the interface type, so that both sides compare as the same type.
        QCOMPARE(backend->m_downloadsErrorsReportsManager.data(),
                 static_cast<AbstractDownloadsErrorsReportsManager*>(
                     rig.host->dmCore()->m_downloadsModule->m_errorsReportsManager.data()));
        QVERIFY(backend->m_downloadsModules->modulesUids().contains("downloadslocal"));
        QVERIFY(!backend->m_autoShutdownPreventer->preventsAutoShutdown());

        QStringList made;
        QStringList destroyed;
        // Has to run while the members live: it stores each class name now, because an object
        // emitting destroyed() is already reduced to a plain QObject and could no longer tell its
        // class. The lambdas hold a reference to the destroyed list, which must therefore outlive
        // the members.
        watchDestroyOrder(members, this, made, destroyed);
        backend->initialize(false);
        // Members made as A, B, C must be destroyed as C, B, A, so that an object goes before
        // those it was built on.
        std::reverse(made.begin(), made.end());
        QCOMPARE(destroyed, made);
        for (QObject* member : ownMembers(*backend))
            QVERIFY(!member);
        QVERIFY(!backend->m_downloadsErrorsReportsManager);
        QVERIFY(rig.host->dmCore()->m_downloadsModule->m_errorsReportsManager); // the engine's stays

        // One start and one stop with two lines each give four. The flag is logged as a number, 1
        // for the start and 0 for the stop.
        const QStringList lines = log.lines().filter("[AppAbstractUiBackendModule]: initialize(");
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[0].endsWith("initialize(1) started"));
        QVERIFY(lines[1].endsWith("initialize(1) finished"));
        QVERIFY(lines[2].endsWith("initialize(0) started"));
        QVERIFY(lines[3].endsWith("initialize(0) finished"));
    }

    // The tracker's pass runs on a thread of its own while the engine's thread
    // goes on changing the list: joined, it lives in this thread and holds
    // what the list holds then, what came during its pass included.
    void trackerMadeBesideTheListMissesNoChange()
    {
        BackendEngineRig rig{QUrl()};
        QVERIFY(rig.started);
        auto* keeper = rig.host->dmCore()->m_downloadsModule->m_infosKeeper.data();
        QList<qint64> ids;
        QList<AbstractDownloadPersistentInfo> infos;
        QSet<qint64> users;
        // Gives 3000 finished records with ids 1000 to 3999. The odd ids get createdBy 1, so 1500
        // of them are expected in the tracker.
        for (qint64 id = 1000; id < 4000; ++id) {
            ids << id;
            infos << finishedRecord(id % 2);
            if (id % 2)
                users.insert(id);
        }
        rig.host->runInNetworkThread([&] { keeper->add(ids, infos); });
        // Queued to the engine's thread before the pass begins: they run beside it.
        for (qint64 id = 5000; id < 5300; ++id) {
            // Runs later on the keeper's thread, so id is captured by value; a reference would
            // outlive the loop variable. Calls queued from one thread to one object run in the
            // order they were posted.
            QMetaObject::invokeMethod(keeper, [keeper, id] { keeper->add(id, finishedRecord(1)); }, Qt::QueuedConnection);
            users.insert(id);
        }
        // Turns the 150 odd ids from 1001 to 1299 into unfinished downloads. They stay in the
        // users set, since only their state changes.
        QSet<qint64> unfinished;
        for (qint64 id = 1001; id < 1300; id += 2) {
            QMetaObject::invokeMethod(keeper, [keeper, id] {
                AbstractDownloadPersistentInfo info = finishedRecord(1);
                info.flags = AbstractDownloadPersistentInfo::FlagFinalDownload;
                keeper->update(id, info);
            }, Qt::QueuedConnection);
            unfinished.insert(id);
        }
        // Both ids are odd, so they were in the users set, and they lie outside the range made
        // unfinished. The tracker should end with 1500 + 300 - 2 = 1798 ids, of which 150 are
        // unfinished and 1648 finished.
        QMetaObject::invokeMethod(keeper, [keeper] { keeper->remove({3001, 3003}); }, Qt::QueuedConnection);
        users.remove(3001);
        users.remove(3003);

        auto backend = rig.backend();
        // Must precede initialize(true), which then leaves the five tracker members null while the
        // others are ready for use.
        backend->setTrackersJoinedLater(true);
        backend->initialize(true);
        QVERIFY(!backend->initFailed(true));
        for (QObject* member : trackerMembers(*backend))
            QVERIFY(!member);
        QVERIFY(backend->m_downloadsManager && backend->m_downloadBuildAndAdd && backend->m_autoShutdownPreventer);

        backend->joinTrackers();
        for (QObject* member : trackerMembers(*backend)) {
            QVERIFY(member);
            // An object living in another thread would get its queued calls there, and the direct
            // reads of the sets below would race with them.
            QCOMPARE(member->thread(), QThread::currentThread());
        }
        const auto tracker = backend->m_downloadsTracker;
        // Changes made on the engine's thread arrive here through the event loop, so the check
        // repeats while events are processed. Once these two sets have settled, the finished ids
        // can be compared at once.
        QTRY_COMPARE(tracker->allIds(), users);
        QTRY_COMPARE(tracker->nonFinishedIds(), unfinished);
        QCOMPARE(tracker->finishedIds(), users - unfinished);
        // And what comes after the join.
        rig.host->runInNetworkThread([&] { keeper->remove({1003}); });
        // 1003 is one of the unfinished ids, so its removal has to show in both sets. The second
        // check does not wait: the sets must change together.
        QTRY_VERIFY(!tracker->allIds().contains(1003));
        QVERIFY(!tracker->nonFinishedIds().contains(1003));
        // A repeated join must keep the existing tracker, or the users of the first one would be
        // left with a replaced object.
        backend->joinTrackers();
        QCOMPARE(backend->m_downloadsTracker, tracker);
        backend->initialize(false);
        for (QObject* member : ownMembers(*backend))
            QVERIFY(!member);
    }

    // A start stopped before its frontend joined the trackers drops the
    // tracker made for it, and the next start makes all again.
    void stopBeforeTheJoinDropsTheTracker()
    {
        BackendEngineRig rig{QUrl()};
        QVERIFY(rig.started);
        auto backend = rig.backend();
        backend->setTrackersJoinedLater(true);
        backend->initialize(true);
        // Stops with the join still outstanding, the state of a backend whose frontend never got
        // that far.
        backend->initialize(false);
        for (QObject* member : ownMembers(*backend))
            QVERIFY(!member);
        // A join after the stop has nothing to hand over and must not bring a tracker back into a
        // stopped module.
        backend->joinTrackers();
        QVERIFY(!backend->m_downloadsTracker);

        // The same module object starts again, now with the trackers made within initialize(true),
        // so every member is there without a join.
        backend->setTrackersJoinedLater(false);
        backend->initialize(true);
        for (QObject* member : ownMembers(*backend))
            QVERIFY(member);
        backend->initialize(false);
    }

    void noReportsWithoutAnAddress()
    {
        // With an empty address the engine has no errors reports manager, so the module's pointer
        // stays null. The module's own members do not depend on it and must all be made.
        BackendEngineRig rig{QUrl()};
        QVERIFY(rig.started);
        auto backend = rig.backend();
        backend->initialize(true);
        QVERIFY(!backend->m_downloadsErrorsReportsManager);
        for (QObject* member : ownMembers(*backend))
            QVERIFY(member);
        // A second module registers no enumeration again, and all are known.
        for (const char* name :
             {"AbstractDownloadsUi::DownloadState", "AbstractDownloadsUi::DownloadPriority",
              "AbstractDownloadsUi::DownloadResumeSupport", "AbstractDownloadsUi::SortBy",
              "AbstractDownloadsUi::DownloadAbortReason", "AbstractDownloadsUi::FileType",
              "AbstractDownloadsUi::CryptographicHashAlgorithm", "AbstractDownloadsUi::DownloadFlags",
              "AbstractDownloadsUi::DownloadType", "AbstractDownloadsUi::DownloadExportField",
              "AbstractDownloadsUi::DownloadExistingFileReaction", "AbstractDownloadsUi::DownloadFileExistsAction",
              "AppNotificationEvent::Event", "AbstractDownloadsUi::DownloadsSortBy",
              "AbstractDownloadsUi::DownloadsAutoStartPreventerCulprit",
              "AbstractDownloadsUi::DownloadsWithMissingFilesFilter", "AbstractDownloadOption::Option",
              "AbstractDownloadsUi::UiExistingFileReaction", "AbstractDownloadsUi::SelectedForDownload",
              "AbstractDownloadsUi::UiBtEncryptionPolicy"})
            QVERIFY2(QMetaType::fromName(name).isValid(), name);
        backend->initialize(false);
    }
};

// Runs the tests under a QCoreApplication: queued calls and timers work, and no display is needed.
QTEST_GUILESS_MAIN(TstAppUiBackendModule)
#include "tst_appuibackendmodule.moc"
