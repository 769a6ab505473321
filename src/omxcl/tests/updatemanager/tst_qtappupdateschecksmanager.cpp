/*
 * Drives the scheduler of automatic update checks against a fake module whose clock and worker
 * results the test controls. A case brings the module into some stage, rewrites the stored check
 * time or moves the clock, launches a pass by hand and counts the checkers that started. The
 * updates manager's own polling is slowed to an hour, so that it does not interfere. One test
 * builds its own pair of managers with a short interval, to see the timer launch a pass without
 * help.
 */
#include "fakeupdatehost.h"
#include "fakeupdateworkers.h"
#include "update/qt/asyncmoduleupdatemanager.h"
#include "update/qt/qtappupdateschecksmanager.h"
#include "update/qt/qtupdate.h"

#include <QTest>

namespace {

// Member order matters: `checks` is built from `updates`, which is built from `states`, and
// destruction runs the other way round. The clock lambdas hold `this`, so a Schedule must stay
// where it was made.
struct Schedule
{
    FakeUpdateScript script;
    std::shared_ptr<RecordingModuleManager> module = std::make_shared<RecordingModuleManager>();
    QSharedPointer<MemoryUpdatePersistStates> states = QSharedPointer<MemoryUpdatePersistStates>::create();
    QDateTime now = QDateTime(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC);
    QSharedPointer<QtAppUpdatesManager> updates = QSharedPointer<QtAppUpdatesManager>::create(states, nullptr);
    // The interval is long so that the timer adds no passes to those a test launches by hand.
    QtAppUpdatesChecksManager checks{updates, nullptr, 60000, [this] { return now; }};

    Schedule()
    {
        updates->setPollInterval(3600 * 1000);
        updates->setClock([this] { return now; });
        QtAppUpdatesManager::AddUpdaterParams p;
        p.customizer = std::make_unique<FakeCustomizer>(script);
        p.moduleManager = module;
        updates->addUpdater(std::move(p));
    }
    BaseModuleUpdateManager* m() { return updates->updaterCore("Veltrane")->manager(); }
    bool idle()
    {
        // Sleeps without running the event loop, so no timer tick or posted call gets in while a
        // test waits. After 20 s it gives up and returns false.
        auto* async = dynamic_cast<AsyncModuleUpdateManager*>(m());
        QElapsedTimer t;
        t.start();
        while (async->isBusy() && t.elapsed() < 20000)
            QThread::msleep(1);
        return !async->isBusy();
    }
    void setLastCheck(int hoursAgo)
    {
        // Reads the whole state and changes one field, so the rest of what the check stored stays.
        // A negative age stores an invalid time.
        auto s = states->state("Veltrane");
        s.lastCheckTime = hoursAgo < 0 ? QDateTime() : now.addSecs(-3600LL * hoursAgo);
        states->updateState("Veltrane", s);
    }
};

} // namespace

class TestQtAppUpdatesChecksManager : public QObject
{
    Q_OBJECT
private slots:
    void pass_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("lastCheckHoursAgo"); // -1: no valid time
        QTest::addColumn<bool>("checks");
        // The ages bracket the limits: with nothing new a check is due somewhere between 2 and 25
        // hours, after a failed download between 48 and 96.
        QTest::newRow("user check 2 h ago") << "nothing new" << 2 << false;
        QTest::newRow("user check 25 h ago") << "nothing new" << 25 << true;
        QTest::newRow("never checked") << "idle" << -1 << true;
        QTest::newRow("failed download, check 2 days old") << "download failed" << 48 << false;
        QTest::newRow("failed download, check 4 days old") << "download failed" << 96 << true;
        QTest::newRow("in progress, check 4 days old") << "in progress" << 96 << false;
        // The same missing time as in "never checked", with the opposite result: an update already
        // on offer is not checked again for lack of a time.
        QTest::newRow("restored update without a check time") << "update found" << -1 << false;
        QTest::newRow("update found 4 days ago") << "update found" << 96 << true;
    }
    void pass()
    {
        QFETCH(QString, setup);
        Schedule s;
        if (setup != "idle") {
            // The fake module is at version 1.0, so offering 1.0 means nothing new and 2.0 means
            // an update.
            s.script.offeredVersion = setup == "nothing new" ? "1.0" : "2.0";
            s.m()->checkForUpdates();
            if (setup == "download failed")
                s.script.retrieveOk = false;
            s.script.blockDownload = setup == "in progress";
            if (setup != "nothing new" && setup != "update found")
                s.m()->downloadUpdates();
            // Until the retriever waits on the progress it made: an abort
            // before that reaches the one it replaced.
            if (setup == "in progress")
                QVERIFY(QTest::qWaitFor([&] { return s.script.waitingForAbort > 0; }, 20000));
            else
                QVERIFY(s.idle());
        }
        QFETCH(int, lastCheckHoursAgo);
        // Has to come after the wait above, because the check made during setup writes its own
        // time and would overwrite this one.
        s.setLastCheck(lastCheckHoursAgo);
        // The setup may have run a checker already, so the difference is what counts.
        const int checkersBefore = s.script.checkers;
        const int stageBefore = s.m()->stage();
        s.checks.launchScheduledUpdatesChecks();
        QFETCH(bool, checks);
        // A blocked download stays busy until it is aborted, so waiting here would run into the 20
        // s limit.
        if (setup != "in progress")
            QVERIFY(s.idle());
        QCOMPARE(s.script.checkers - checkersBefore, checks ? 1 : 0);
        // The clock stands still, so a check just launched is 0 s old. The value is -1 if the pass
        // launched none, even though the setup ran a check of its own.
        QCOMPARE(s.checks.secsSinceLastAutoCheck("Veltrane"), checks ? 0 : -1);
        if (checks) {
            QCOMPARE(s.m()->initiator().first, int(QtUpdate::InitiatorAutomatic));
            QCOMPARE(s.m()->stage(), int(QtUpdate::CheckUpdates));
            QVERIFY(!s.m()->worker(1)); // reset first: a held download is dropped
        } else {
            QCOMPARE(s.m()->stage(), stageBefore);
        }
        if (setup == "in progress") {
            QCOMPARE(s.m()->state(), int(QtUpdate::InProgress));
            // Releases the blocked download, so that the module is idle before the Schedule is
            // destroyed.
            s.m()->abort();
            QVERIFY(s.idle());
        }
    }

    void touchedModuleWaitsThreeHours()
    {
        Schedule s;
        // Without this touch the module would count as never checked and the first pass would
        // check it. At 10799 s it is still held back, at 10800 s it is checked.
        s.checks.touchLastAutoCheckTime("Veltrane");
        s.now = s.now.addSecs(3 * 3600 - 1);
        QCOMPARE(s.checks.secsSinceLastAutoCheck("Veltrane"), 3 * 3600 - 1);
        s.checks.launchScheduledUpdatesChecks();
        QVERIFY(s.idle());
        QCOMPARE(int(s.script.checkers), 0);
        s.now = s.now.addSecs(1);
        s.checks.launchScheduledUpdatesChecks();
        QVERIFY(s.idle());
        QCOMPARE(int(s.script.checkers), 1);
        QCOMPARE(s.checks.secsSinceLastCheck("Veltrane"), 0); // the check wrote its time
    }

    void enableSwitchesTheTimer()
    {
        Schedule s;
        QVERIFY(s.checks.isAutoCheckEnabled() && s.checks.isTimerActive());
        s.checks.enableAutoCheck(false);
        QVERIFY(!s.checks.isTimerActive());
        s.checks.enableAutoCheck(true);
        QVERIFY(s.checks.isTimerActive());
        // From another thread the call is posted to the object's thread.
        std::thread([&] { s.checks.enableAutoCheck(false); }).join();
        // join() runs no events in this thread, so the posted call is still pending here.
        // QTRY_VERIFY then turns the event loop and lets it through.
        QVERIFY(s.checks.isTimerActive());
        QTRY_VERIFY(!s.checks.isTimerActive());
    }

    void timerRunsPasses()
    {
        FakeUpdateScript script;
        auto states = QSharedPointer<MemoryUpdatePersistStates>::create();
        auto updates = QSharedPointer<QtAppUpdatesManager>::create(states, nullptr);
        QtAppUpdatesManager::AddUpdaterParams p;
        p.customizer = std::make_unique<FakeCustomizer>(script);
        p.moduleManager = std::make_shared<RecordingModuleManager>();
        updates->addUpdater(std::move(p));
        // The module has no stored check time, so it is due at the first pass, 20 ms on. Being
        // declared last, `checks` is destroyed before the objects it works with.
        QtAppUpdatesChecksManager checks(updates, nullptr, 20);
        QTRY_COMPARE(int(script.checkers), 1);
    }
};

QTEST_MAIN(TestQtAppUpdatesChecksManager)
#include "tst_qtappupdateschecksmanager.moc"
