/*
 * Checks how the updates manager turns a module's stage changes into signals, stored check times,
 * follow-up stages and restart requests. A script decides how the fake workers end and logs which
 * of them ran, while a recording module manager keeps the shutdown requests. The stages run
 * outside the test's thread, so most cases wait until the module is idle and then call the timer
 * slot by hand: it is the tick that reports a change and starts the next stage of an automatic
 * chain. One case uses a short real interval instead, to see when polling starts and stops.
 */
#include "fakeupdatehost.h"
#include "fakeupdateworkers.h"
#include "update/qt/asyncmoduleupdatemanager.h"
#include "update/qt/qtappupdatesmanager.h"
#include "update/qt/qtupdate.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// `manager` is declared last and so destroyed first, while the script, the module manager and the
// states it works with still exist.
struct Host
{
    FakeUpdateScript script;
    std::shared_ptr<RecordingModuleManager> module = std::make_shared<RecordingModuleManager>();
    QSharedPointer<MemoryUpdatePersistStates> states = QSharedPointer<MemoryUpdatePersistStates>::create();
    QDateTime now = QDateTime(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC);
    QtAppUpdatesManager manager{states, nullptr};

    Host()
    {
        manager.setPollInterval(3600 * 1000); // ticks come by hand
        // The lambda reads `now` at each call, so a test moves time by assigning to it.
        manager.setClock([this] { return now; });
        QtAppUpdatesManager::AddUpdaterParams p;
        p.customizer = std::make_unique<FakeCustomizer>(script);
        p.moduleManager = module;
        manager.addUpdater(std::move(p));
    }
    ModuleUpdaterCore* core() { return manager.updaterCore("Veltrane"); }
    BaseModuleUpdateManager* m() { return core()->manager(); }
    bool idle()
    {
        // Blocks without running events, so no real timer tick can slip in between the ticks a
        // test makes.
        auto* async = dynamic_cast<AsyncModuleUpdateManager*>(m());
        QElapsedTimer t;
        t.start();
        while (async->isBusy() && t.elapsed() < 20000)
            QThread::msleep(1);
        return !async->isBusy();
    }
    // Reaches the slot by its name at run time, so a renamed onTimer would still compile here but
    // no longer be called. The direct connection makes the tick complete before this returns.
    void tick() { QMetaObject::invokeMethod(&manager, "onTimer", Qt::DirectConnection); }
    // Ticks until nothing more is chained.
    void settle()
    {
        // Ten rounds are more than the longest chain needs, which is check, download, install and
        // restart. The wait before each tick lets it find a finished stage.
        for (int i = 0; i < 10; ++i) {
            QVERIFY(idle());
            tick();
        }
        QVERIFY(idle());
    }
};

} // namespace

class TestQtAppUpdatesManager : public QObject
{
    Q_OBJECT
private slots:
    void userCheckSignalsOnceAndChainsNothing()
    {
        Host h;
        QSignalSpy changed(&h.manager, &QtAppUpdatesManager::updateManagerStateChanged);
        QVERIFY(h.core()->checkForUpdates(QtUpdate::InitiatorUser, 0));
        QVERIFY(h.idle()); // InProgress, then Finished, before the next tick
        h.tick();
        h.tick();
        // The tick compares states and does not replay them: two changes since the last one give
        // one signal, and the second tick finds nothing new.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toString(), QString("Veltrane"));
        h.settle();
        // An update is on offer and ten more ticks have passed, yet no download follows a check
        // the user started.
        QCOMPARE(h.script.joinedLog(), std::string("check"));
        QCOMPARE(h.m()->stage(), int(QtUpdate::CheckUpdates));
        QVERIFY(h.m()->canDownloadUpdates());
    }

    void automaticCheckChainsDownloadInstallRestart()
    {
        Host h;
        h.core()->checkForUpdates(QtUpdate::InitiatorAutomatic, 0);
        h.settle();
        QCOMPARE(h.script.joinedLog(), std::string("check download datacheck datacheck prerequisites install"));
        QVERIFY(h.m()->updatesInstalled());
        // Asked although the installer needs no restart.
        QCOMPARE(h.module->shutdownRequests(), (std::vector<std::pair<int, bool>>{{1, false}}));
    }

    void automaticChainStopsWhenInstallIsOff()
    {
        Host h;
        h.manager.setInstallUpdatesAutomatically(false);
        h.core()->checkForUpdates(QtUpdate::InitiatorAutomatic, 0);
        h.settle();
        // Turning off automatic installs stops the chain right after the check, so not even the
        // download is started.
        QCOMPARE(h.script.joinedLog(), std::string("check"));
    }

    void checkTimesComeFromTheClock()
    {
        Host h;
        h.core()->checkForUpdates(QtUpdate::InitiatorUser, 0);
        QVERIFY(h.idle());
        auto s = h.states->state("Veltrane");
        QCOMPARE(s.lastCheckTime, h.now);
        QCOMPARE(s.lastSuccCheckTime, h.now);
        QVERIFY(!s.lastFailedCheckTime.isValid());
        h.now = h.now.addSecs(60);
        h.script.checkOk = false;
        h.core()->checkForUpdates(QtUpdate::InitiatorUser, 0);
        QVERIFY(h.idle());
        s = h.states->state("Veltrane");
        // A failed check moves the time of the last check and of the last failure, but leaves the
        // last success at its old value, 60 s back.
        QCOMPARE(s.lastCheckTime, h.now);
        QCOMPARE(s.lastFailedCheckTime, h.now);
        QCOMPARE(s.lastSuccCheckTime, h.now.addSecs(-60));
    }

    void failedInstallIsRetriedAndArmedForExit()
    {
        Host h;
        h.script.installOk = false;
        h.core()->checkForUpdates(QtUpdate::InitiatorAutomatic, 0);
        h.settle();
        QCOMPARE(h.m()->stage(), int(QtUpdate::InstallUpdates));
        QCOMPARE(h.m()->state(), int(QtUpdate::Failed));
        // The failed install leaves flag 1 in the stored state, and the retry below clears it.
        QCOMPARE(h.states->state("Veltrane").flags, 1u);

        h.script.installOk = true;
        // Failing prerequisites hold the retry at PreInstallCheck, so the module is reported in
        // `waiting` and no second installer runs yet.
        h.script.prerequisitesOk = false;
        QStringList waiting;
        h.manager.retryFailedInstalls(waiting);
        QCOMPARE(h.states->state("Veltrane").flags, 0u);
        QCOMPARE(waiting, QStringList{"Veltrane"});
        QCOMPARE(h.m()->stage(), int(QtUpdate::PreInstallCheck));
        QCOMPARE(h.m()->initiator().first, int(QtUpdate::InitiatorAutomatic));

        // The module manager says the application quits: the install runs right there.
        h.script.prerequisitesOk = true;
        h.module->shuttingDown = true;
        h.module->raiseEvent(0);
        // There is no wait before this line: the install has to be complete when raiseEvent()
        // returns, since a quitting application gives no later chance. The two installers counted
        // are the failed one and this one.
        QVERIFY(h.m()->updatesInstalled());
        QCOMPARE(int(h.script.installers), 2);
    }

    void retryWithoutAFailureDoesNothing()
    {
        Host h;
        h.core()->checkForUpdates(QtUpdate::InitiatorUser, 0);
        // Leaves a downloaded update that was not installed. That is no failed install, so the
        // retry must neither start it nor list it.
        h.core()->downloadUpdates(QtUpdate::InitiatorUser, 0);
        QVERIFY(h.idle());
        QStringList waiting;
        h.manager.retryFailedInstalls(waiting);
        QVERIFY(waiting.isEmpty());
        QCOMPARE(int(h.script.installers), 0);
    }

    void performRestartOnlyWhenTheInstallerAsks()
    {
        for (bool required : {false, true}) {
            Host h;
            h.script.restartRequired = required;
            // The three stages are requested without waiting in between and run one after the
            // other in this order.
            h.core()->checkForUpdates(QtUpdate::InitiatorUser, 0);
            h.core()->downloadUpdates(QtUpdate::InitiatorUser, 0);
            h.core()->installUpdates(QtUpdate::InitiatorUser, 0);
            QVERIFY(h.idle());
            QVERIFY(h.m()->updatesInstalled());
            h.core()->performRestart(QtUpdate::InitiatorUser, 0);
            // The bool converts to the expected count: no request for false, one for true.
            QCOMPARE(h.module->shutdownRequests().size(), size_t(required));
            if (required)
                QCOMPARE(h.module->shutdownRequests().front(), std::make_pair(1, true));
        }
    }

    void parcelOfAFinishedCheck()
    {
        for (const char* parcelText : {"", "{\"news\":1}"}) {
            Host h;
            h.script.offeredParcel = parcelText;
            QSignalSpy parcels(&h.manager, &QtAppUpdatesManager::parcel);
            h.core()->checkForUpdates(QtUpdate::InitiatorUser, 0);
            QVERIFY(h.idle());
            // idle() runs no events and no tick is made, so the parcel signal has to come from the
            // finished check itself. An empty parcel gives no signal.
            QCOMPARE(parcels.count(), *parcelText ? 1 : 0);
            if (*parcelText)
                QCOMPARE(parcels.first().at(1).toString(), QString(parcelText));
        }
    }

    void abortAllStopsARunningStage()
    {
        Host h;
        h.manager.abortAll(); // nothing in progress
        QCOMPARE(h.m()->state(), int(QtUpdate::Ready));
        h.script.blockDownload = true;
        h.core()->checkForUpdates(QtUpdate::InitiatorUser, 0);
        h.core()->downloadUpdates(QtUpdate::InitiatorUser, 0);
        QElapsedTimer t;
        t.start();
        // Both conditions are needed. Before the stage is DownloadUpdates an abort would hit the
        // check, and before the retriever waits it could miss the download.
        while (!(h.m()->stage() == QtUpdate::DownloadUpdates && h.script.waitingForAbort > 0) && t.elapsed() < 20000)
            QThread::msleep(1);
        h.manager.abortAll();
        QVERIFY(h.idle());
        QCOMPARE(h.m()->state(), int(QtUpdate::Failed));
    }

    void pollsOnlyWhileAStageRuns()
    {
        Host h;
        // Replaces the hour set by Host. The waits of 50 ms below leave room for about ten polls.
        h.manager.setPollInterval(5);
        QList<std::pair<int, int>> seen; // stage and state at each signal
        // Notes the stage and state as they are when the signal arrives, which shows whether the
        // last signal told the final state.
        connect(&h.manager, &QtAppUpdatesManager::updateManagerStateChanged, &h.manager,
                [&] { seen.append({h.m()->stage(), h.m()->state()}); });
        // The stored state's one poll after the add, then none.
        QTRY_VERIFY_WITH_TIMEOUT(!h.manager.isPolling(), 5000);
        QTest::qWait(50);
        QVERIFY(!h.manager.isPolling());
        QVERIFY(seen.isEmpty());

        // A stage starts it again, with no tick by hand; it goes on while the stage runs.
        h.script.blockDownload = true;
        h.core()->checkForUpdates(QtUpdate::InitiatorUser, 0);
        h.core()->downloadUpdates(QtUpdate::InitiatorUser, 0);
        QTRY_VERIFY_WITH_TIMEOUT(h.m()->stage() == QtUpdate::DownloadUpdates && h.script.waitingForAbort > 0, 20000);
        QTest::qWait(50);
        QVERIFY(h.manager.isPolling());
        QVERIFY(!seen.isEmpty());
        QCOMPARE(seen.constLast(), std::make_pair(int(QtUpdate::DownloadUpdates), int(QtUpdate::InProgress)));

        // Its end is told, and the poll stops.
        h.manager.abortAll();
        QTRY_VERIFY_WITH_TIMEOUT(!h.manager.isPolling(), 20000);
        QCOMPARE(seen.constLast(), std::make_pair(int(QtUpdate::DownloadUpdates), int(QtUpdate::Failed)));
        // Taken once polling has stopped; an unchanged count 50 ms later shows that the end was
        // told and not repeated.
        const qsizetype told = seen.size();
        QTest::qWait(50);
        QCOMPARE(seen.size(), told);
    }

    void addingTheSameNameReplaces()
    {
        Host h;
        ModuleUpdaterCore* first = h.core();
        QtAppUpdatesManager::AddUpdaterParams p;
        p.customizer = std::make_unique<FakeCustomizer>(h.script);
        p.moduleManager = h.module;
        h.manager.addUpdater(std::move(p));
        QCOMPARE(h.manager.moduleNames(), QStringList{"Veltrane"});
        // `first` is compared but not dereferenced, because the core it points to has been
        // replaced.
        QVERIFY(h.core() != first);
    }
};

QTEST_MAIN(TestQtAppUpdatesManager)
#include "tst_qtappupdatesmanager.moc"
