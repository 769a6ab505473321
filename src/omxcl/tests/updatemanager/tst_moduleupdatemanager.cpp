/*
 * Tests the update manager as a state machine, first called directly and then through the
 * asynchronous wrapper that runs its tasks on a worker thread. A FakeUpdateScript decides how the
 * fake workers answer, and records which of them ran; the tests compare that log with the
 * manager's stage, state and held workers. The usual path is check, download with a data check,
 * then install with a second data check and the prerequisites. The asynchronous tests add queue
 * order, events, aborts, resets and destruction at awkward moments, using blocking fakes and hooks
 * to hold the worker at a known point.
 */
#include "fakeupdateworkers.h"
#include "testthreadsstacks.h"
#include "qt/misc/omxconsumesvaevents.h"
#include "update/qt/asyncmoduleupdatemanager.h"
#include "update/qt/basicupdateinstallprerequisiteschecker.h"
#include "update/qt/moduleupdatemanager.h"
#include "update/qt/qtupdate.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTest>

#include <sstream>

namespace {

// The customizer is built on the caller's script, which the tests go on changing between steps, so
// the script is declared before the manager and outlives it. The null argument means no
// serializer, so persistState() has nothing to work with here.
std::unique_ptr<ModuleUpdateManager> makeManager(FakeUpdateScript& script)
{
    return std::make_unique<ModuleUpdateManager>(std::make_unique<FakeCustomizer>(script), nullptr);
}

// Slot 1 holds the retriever. The number tells a kept retriever from a newly made one, and 0
// stands both for an empty slot and for a worker of another type.
int retrieverId(const BaseModuleUpdateManager& m)
{
    auto r = std::dynamic_pointer_cast<FakeRetriever>(m.worker(1));
    return r ? r->id : 0;
}

// Steps: c=V check answering V, c! unreachable service, c0 no checker, d download,
// d! failed download, dc! data check refusing, i install, i! failed install,
// r! data check refusing from now on, p! prerequisites refusing, a abort, x reset.
bool runStep(ModuleUpdateManager& m, FakeUpdateScript& s, const QString& step)
{
    // The answers go back to success at the start of a step, so "d!" or "i!" spoils just its own
    // step. What "p!" and "r!" set is not restored here and therefore holds for the steps that
    // follow.
    s.giveChecker = true;
    s.checkOk = s.retrieveOk = s.dataCheckOk = s.installOk = true;
    if (step.startsWith("c=")) {
        s.offeredVersion = step.mid(2).toStdString();
        return m.checkForUpdates();
    }
    if (step == "c!") {
        s.checkOk = false;
        return m.checkForUpdates();
    }
    if (step == "c0") {
        s.giveChecker = false;
        return m.checkForUpdates();
    }
    if (step == "d" || step == "d!" || step == "dc!") {
        s.retrieveOk = step != "d!";
        s.dataCheckOk = step != "dc!";
        return m.downloadUpdates();
    }
    if (step == "i" || step == "i!") {
        s.installOk = step == "i";
        return m.installUpdates();
    }
    if (step == "r!") {
        // Counts from the checks already made. After "c=2.0 d" one data check has run, so refusal
        // starts with the second, which is the one made by the install.
        s.dataCheckRefusesFrom = s.dataChecks + 1;
        return true;
    }
    if (step == "p!") {
        s.prerequisitesOk = false;
        return true;
    }
    if (step == "a")
        return m.abort();
    if (step == "x")
        return m.reset();
    // qFatal() ends the process, so a mistyped step cannot pass as a step that returned false.
    qFatal("unknown step");
}

class EventRecorder : public omxConsumesVaEvents
{
public:
    // Called on whichever thread raises the event, hence the lock. Small integer types and bool
    // are promoted to int when passed as variable arguments, so the result has to be read as int.
    // Another event id is recorded as -1, which makes an unexpected event show up in the
    // comparison.
    void onVaEvent(omxRaisesVaEvents*, int eventId, va_list args) override
    {
        std::lock_guard lock(mutex);
        results.push_back(eventId == 0 ? va_arg(args, int) : -1);
    }
    std::mutex mutex;
    std::vector<int> results;
};

// The threads of this process, and how often each has been switched out.
QHash<QString, long> threadSwitches()
{
    // Reads the Linux /proc tree, one directory per thread. The result is keyed by thread id so
    // that a later call can be compared with an earlier one.
    QHash<QString, long> result;
    for (const QString& tid : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status("/proc/self/task/" + tid + "/status");
        // A thread may end between the listing and this open; it is then left out.
        if (!status.open(QIODevice::ReadOnly))
            continue;
        long switches = 0;
        // Both prefixes are needed, since the "nonvoluntary" line does not start with "voluntary".
        // The number follows the colon after some white space, which trimmed() removes before the
        // conversion.
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches") || line.startsWith("nonvoluntary_ctxt_switches"))
                switches += line.split(':').value(1).trimmed().toLong();
        result.insert(tid, switches);
    }
    return result;
}

// qWait() keeps the event loop of the calling thread running between polls, unlike the plain sleep
// in waitFor(). The final isBusy() makes a timeout come back as false.
bool waitIdle(const AsyncModuleUpdateManager& m, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (m.isBusy() && t.elapsed() < ms)
        QTest::qWait(2);
    return !m.isBusy();
}

// Does not process events, so it can also be used on a thread without an event loop, as the
// checker hook below does. The condition is evaluated once more after the loop, so it must be
// harmless to call repeatedly.
template <typename F>
bool waitFor(F f, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!f() && t.elapsed() < ms)
        QThread::msleep(1);
    return f();
}

} // namespace

class TestModuleUpdateManager : public QObject
{
    Q_OBJECT
private slots:
    void transitions_data()
    {
        // The steps are separated by blanks and run by runStep(). The result column is the answer
        // of the last step, while the other columns describe the manager and the script after the
        // whole row.
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("stage");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("retriever"); // which one made is held, 0 none
        QTest::addColumn<int>("installers");
        using namespace QtUpdate;
        QTest::newRow("no checker changes nothing") << "c0" << false << 0 << int(Ready) << 0 << 0;
        QTest::newRow("check finds newer") << "c=2.0" << true << 0 << int(Finished) << 0 << 0;
        QTest::newRow("check unreachable") << "c!" << false << 0 << int(Failed) << 0 << 0;
        // The download is refused before it starts: stage and state stay as the check left them,
        // and no retriever is made.
        QTest::newRow("download with nothing newer") << "c=1.0 d" << false << 0 << int(Finished) << 0 << 0;
        QTest::newRow("download after failed check") << "c! d" << false << 0 << int(Failed) << 0 << 0;
        QTest::newRow("download") << "c=2.0 d" << true << int(PostDownloadCheck) << int(Finished) << 1 << 0;
        QTest::newRow("download fails") << "c=2.0 d!" << false << int(DownloadUpdates) << int(Failed) << 1 << 0;
        QTest::newRow("data check refuses") << "c=2.0 dc!" << false << int(PostDownloadCheck) << int(Failed) << 1 << 0;
        // The second check offers the version already downloaded, so the stage stays at the data
        // check and retriever 1 is still held. In the next row the version differs: the stage
        // falls back to 0, although the old retriever is still there.
        QTest::newRow("re-check same version keeps the file")
            << "c=2.0 d c=2.0" << true << int(PostDownloadCheck) << int(Finished) << 1 << 0;
        QTest::newRow("re-check newer version") << "c=2.0 d c=3.0" << true << 0 << int(Finished) << 1 << 0;
        // The check itself answers false, but the failure must not spoil a finished download: the
        // state remains Finished.
        QTest::newRow("re-check unreachable") << "c=2.0 d c!" << false << int(PostDownloadCheck) << int(Finished) << 1 << 0;
        QTest::newRow("install") << "c=2.0 d i" << true << int(InstallUpdates) << int(Finished) << 1 << 1;
        QTest::newRow("re-check after install")
            << "c=2.0 d i c=2.0" << true << int(InstallUpdates) << int(Finished) << 1 << 1;
        QTest::newRow("install fails") << "c=2.0 d i!" << false << int(InstallUpdates) << int(Failed) << 1 << 1;
        // Two installers but still retriever 1: a retry makes a new installer and uses the file
        // that is already there.
        QTest::newRow("failed install retried without download")
            << "c=2.0 d i! i" << true << int(InstallUpdates) << int(Finished) << 1 << 2;
        QTest::newRow("prerequisites refuse") << "c=2.0 d p! i" << false << int(PreInstallCheck) << int(Failed) << 1 << 0;
        QTest::newRow("file refused at install time")
            << "c=2.0 d r! i" << false << int(PostDownloadCheck) << int(Failed) << 1 << 0;
        // The second install must be turned away as well. The stage still names the data check
        // that refused the file, and no installer was ever made.
        QTest::newRow("refused file no longer counts as downloaded")
            << "c=2.0 d r! i i" << false << int(PostDownloadCheck) << int(Failed) << 1 << 0;
        // The one installer belongs to the first, failed attempt. The retry checks the data again
        // and stops there, so the count does not rise to 2.
        QTest::newRow("retry refused at install time")
            << "c=2.0 d i! r! i" << false << int(PostDownloadCheck) << int(Failed) << 1 << 1;
        QTest::newRow("abort while idle") << "c=2.0 a" << true << 0 << int(Finished) << 0 << 0;
        QTest::newRow("reset") << "c=2.0 d x" << true << 0 << int(Ready) << 0 << 0;
        QTest::newRow("download after reset") << "c=2.0 d x d" << false << 0 << int(Ready) << 0 << 0;
    }
    void transitions()
    {
        QFETCH(QString, steps);
        FakeUpdateScript script;
        auto m = makeManager(script);
        int notified = 0;
        // Runs inside the manager's state change, which is why the notifying flag must be set here
        // and clear again once the steps are over. A failing check in this lambda leaves the
        // lambda only; the test is marked as failed but continues.
        m->setStateChangedCallback([&](BaseModuleUpdateManager* who) {
            QCOMPARE(who, m.get());
            QVERIFY(who->isNotifyingStateChange());
            ++notified;
        });
        bool result = false;
        for (const QString& step : steps.split(' '))
            result = runStep(*m, script, step);
        QTEST(result, "result");
        QTEST(m->stage(), "stage");
        QTEST(m->state(), "state");
        QTEST(retrieverId(*m), "retriever");
        QTEST(int(script.installers), "installers");
        QVERIFY(!m->isNotifyingStateChange());
        // Must hold in every row, whether the file was refused, installed, reset or never fetched.
        QCOMPARE(m->canInstallUpdates(), m->updatesDownloaded());
        // The fake prerequisites give no text; every other failure names its reason.
        if (m->state() == QtUpdate::Failed && m->stage() != QtUpdate::PreInstallCheck)
            QVERIFY(!m->lastError().empty());
    }

    void recheckShowsTheNewVersion()
    {
        FakeUpdateScript script;
        auto m = makeManager(script);
        for (auto step : {"c=2.0", "d", "c=3.0"})
            runStep(*m, script, step);
        // The information follows the latest check and not the file held from the 2.0 download, so
        // a download is on offer again.
        QCOMPARE(m->updateInfo()->version, std::string("3.0"));
        QVERIFY(m->updatesAvailable() && m->canDownloadUpdates());
    }

    void refusedFileNeverReachesTheInstaller()
    {
        FakeUpdateScript script;
        auto m = makeManager(script);
        for (auto step : {"c=2.0", "d", "r!", "i"})
            runStep(*m, script, step);
        // The second "datacheck" is made by the install step. Neither "prerequisites" nor
        // "install" follows it, so the refusal ends the step before either of them runs.
        QCOMPARE(script.joinedLog(), std::string("check download datacheck datacheck"));
        QCOMPARE(m->lastError(), std::string("bad signature"));
    }

    void workerIndexes()
    {
        FakeUpdateScript script;
        auto m = makeManager(script);
        for (auto step : {"c=2.0", "d", "i"})
            runStep(*m, script, step);
        // A full run fills slots 0 to 4, and the current worker is the one in the last slot.
        // Indexes outside that range must give null, so callers can probe without knowing the
        // count.
        for (int i = 0; i < 5; ++i)
            QVERIFY2(m->worker(i), qPrintable(QString::number(i)));
        QVERIFY(!m->worker(5));
        QVERIFY(!m->worker(-1));
        QCOMPARE(m->currentWorker(), m->worker(4));
    }

    void autoInstallFiresOnce()
    {
        FakeUpdateScript script;
        auto m = makeManager(script);
        runStep(*m, script, "c=2.0");
        runStep(*m, script, "d");
        // Arms the install for application state 1. A change to state 0 must therefore answer
        // false and make no installer.
        m->setAutoInstall(true, 1);
        QVERIFY(!m->onAppStateChanged(0));
        QCOMPARE(int(script.installers), 0);
        QVERIFY(m->onAppStateChanged(1));
        QVERIFY(m->updatesInstalled());
        // Installed: answers true without installing again.
        QVERIFY(m->onAppStateChanged(1));
        QCOMPARE(int(script.installers), 1);
    }

    void basicPrerequisites_data()
    {
        QTest::addColumn<bool>("checkAppState");
        QTest::addColumn<bool>("allowOnExit");
        QTest::addColumn<int>("appState");
        QTest::addColumn<bool>("passes");
        // With the state checked, 0 is refused, 1 passes if installing on exit is allowed, and 2
        // passes without that permission. With the state not checked, the other two settings do
        // not matter.
        QTest::newRow("running, checked") << true << false << 0 << false;
        QTest::newRow("quitting, exit not allowed") << true << false << 1 << false;
        QTest::newRow("quitting, exit allowed") << true << true << 1 << true;
        QTest::newRow("running, exit allowed") << true << true << 0 << false;
        QTest::newRow("state 2 always") << true << false << 2 << true;
        QTest::newRow("not checked, running") << false << false << 0 << true;
        QTest::newRow("not checked, quitting") << false << true << 1 << true;
    }
    void basicPrerequisites()
    {
        QFETCH(bool, checkAppState);
        QFETCH(bool, allowOnExit);
        QFETCH(int, appState);
        BasicUpdateInstallPrerequisitesChecker c(checkAppState, allowOnExit);
        c.setAppState(appState);
        QTEST(c.check(), "passes");
        // The QTEST above has already run check(), so the reason is set whichever argument is
        // evaluated first here.
        QCOMPARE(c.blockingReason(), c.check() ? 0 : 1);
        // A refusal is remembered after a later pass.
        if (!c.check()) {
            c.setAppState(2);
            QVERIFY(c.check());
            QCOMPARE(c.blockingReason(), 1);
        }
    }

    void prerequisitesBlockInstallThroughTheManager()
    {
        // A customizer whose prerequisites look at the application state.
        struct Customizer : FakeCustomizer
        {
            using FakeCustomizer::FakeCustomizer;
            std::unique_ptr<ModuleUpdateInstallPrerequisitesChecker> installPrerequisitesChecker() override
            {
                // State checked and exit allowed: refused in state 0, passed in state 1. That lets
                // the test block an install and then release it through onAppStateChanged().
                return std::make_unique<BasicUpdateInstallPrerequisitesChecker>(true, true);
            }
        };
        FakeUpdateScript script;
        ModuleUpdateManager m(std::make_unique<Customizer>(script), nullptr);
        runStep(m, script, "c=2.0");
        runStep(m, script, "d");
        // No application state has been reported yet, so the prerequisites refuse with reason 1.
        // The download survives the refusal, and canInstallUpdates() stays true for a later try.
        QVERIFY(!m.installUpdates());
        QCOMPARE(m.installPrerequisitesResult(), 1);
        QCOMPARE(m.stage(), int(QtUpdate::PreInstallCheck));
        QVERIFY(m.canInstallUpdates());
        QVERIFY(m.onAppStateChanged(1) == false); // no automatic install asked
        m.setAutoInstall(true, 1);
        // The same state change as two lines above, now with the automatic install armed. The new
        // state must reach the prerequisites before they are checked, or they would refuse again.
        QVERIFY(m.onAppStateChanged(1));
        QVERIFY(m.updatesInstalled());
    }

    void persistStateThroughTheSerializer()
    {
        struct Serializer : ModuleUpdateManagerSerializer
        {
            // One method for both directions: saving copies the state out, restoring copies it
            // back in. A refused restore returns before it touches the state.
            bool serialize(bool save, BaseModuleUpdateManager*, ModuleUpdateManagerState& state,
                           ModuleUpdateManagerCustomizer* customizer) override
            {
                if (save) {
                    stored = state;
                    return true;
                }
                if (!accept)
                    return false;
                state = stored;
                // The stored checker is replaced by a new one made for the stored initiator. It
                // has to run its check here, because a checker that has not run has no update
                // information to give to the restored manager.
                state.checker = customizer->updateChecker(stored.initiator, stored.initiatorId);
                state.checker->checkForUpdates();
                return true;
            }
            ModuleUpdateManagerState stored;
            bool accept = true;
        };
        FakeUpdateScript script;
        auto serializerOwned = std::make_unique<Serializer>();
        // The manager takes ownership on the next line; this raw pointer stays usable as long as
        // the manager lives.
        Serializer* serializer = serializerOwned.get();
        ModuleUpdateManager m(std::make_unique<FakeCustomizer>(script), std::move(serializerOwned));
        m.setInitiator(QtUpdate::InitiatorUser, 7);
        runStep(m, script, "c=2.0");
        runStep(m, script, "d");
        QVERIFY(m.persistState(true));
        QCOMPARE(serializer->stored.stage, int(QtUpdate::PostDownloadCheck));
        QCOMPARE(serializer->stored.state, int(QtUpdate::Finished));
        QCOMPARE(serializer->stored.retriever, std::dynamic_pointer_cast<ModuleUpdateDataRetriever>(m.worker(1)));
        // Imitates a state read back in a later run, where the retriever object is gone although
        // the stage still says the file was downloaded. The changed initiator shows that the
        // restore takes its values from the stored state and not from the manager.
        serializer->stored.retriever.reset();
        serializer->stored.initiator = QtUpdate::InitiatorAutomatic;

        QVERIFY(m.persistState(false));
        QCOMPARE(m.stage(), int(QtUpdate::PostDownloadCheck));
        QCOMPARE(m.initiator(), std::make_pair(update_initiator(QtUpdate::InitiatorAutomatic), 7u));
        QCOMPARE(m.updateInfo()->version, std::string("2.0"));
        QVERIFY(!m.worker(1) && !m.worker(2));
        // The restored file is checked again before the installer runs.
        QVERIFY(m.installUpdates());
        // The first three entries come from the steps before saving, the second "check" from the
        // serializer during the restore, and the last three from the install.
        QCOMPARE(script.joinedLog(), std::string("check download datacheck check datacheck prerequisites install"));

        serializer->accept = false;
        QVERIFY(!m.persistState(false));
        QCOMPARE(m.state(), int(QtUpdate::Ready)); // a refused restore leaves the manager reset
        QVERIFY(!m.updateInfo());

        ModuleUpdateManager bare(std::make_unique<FakeCustomizer>(script), nullptr);
        // Without a serializer both directions must answer false.
        QVERIFY(!bare.persistState(true));
        QVERIFY(!bare.persistState(false));
    }

    void asyncCheckWithoutCheckerAnswersTrue()
    {
        FakeUpdateScript script;
        script.giveChecker = false;
        AsyncModuleUpdateManager m(makeManager(script));
        EventRecorder events;
        m.addListener(&events);
        // True means that the task was queued, not that it succeeded. The same case called
        // directly answers false, and here that false arrives later as the event value 0.
        QVERIFY(m.checkForUpdates());
        QVERIFY(waitIdle(m));
        QCOMPARE(m.state(), int(QtUpdate::Ready));
        QCOMPARE(events.results, std::vector<int>{0});
        // The recorder is declared after the manager and so is destroyed before it; unhooking it
        // keeps the manager from calling a listener that is gone.
        m.removeListener(&events);
    }

    void asyncRunsTasksInOrderWithEvents()
    {
        FakeUpdateScript script;
        AsyncModuleUpdateManager m(makeManager(script));
        EventRecorder events;
        m.addListener(&events);
        QVERIFY(m.downloadUpdates()); // nothing found yet: false
        QVERIFY(m.checkForUpdates());
        QVERIFY(m.downloadUpdates());
        QVERIFY(m.installUpdates());
        QVERIFY(waitIdle(m));
        // One result per task in the order of the calls. The leading 0 is the download asked for
        // before any check had found an update; its failure does not stop the tasks queued behind
        // it.
        QCOMPARE(events.results, (std::vector<int>{0, 1, 1, 1}));
        QVERIFY(m.updatesInstalled());
        m.removeListener(&events);
    }

    void asyncWorkerSleepsUntilATaskComes()
    {
        FakeUpdateScript script;
        // Taken before the manager exists, so that its worker thread counts as new in sumOfNew().
        const auto before = threadSwitches();
        AsyncModuleUpdateManager m(makeManager(script));
        QVERIFY(m.checkForUpdates());
        QVERIFY(waitIdle(m));
        // The worker, and whatever else started meanwhile: all of them quiet.
        const auto sumOfNew = [&before] {
            long sum = 0;
            const auto now = threadSwitches();
            for (auto it = now.cbegin(); it != now.cend(); ++it)
                if (!before.contains(it.key()))
                    sum += it.value();
            return sum;
        };
        // Without a new thread the sum would be 0 and the test would pass without measuring
        // anything.
        QVERIFY(threadSwitches().size() > before.size());
        const long idleStart = sumOfNew();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // A poll of its own would have woken it about ten times by now.
        const long woken = sumOfNew() - idleStart;
        // One switch is tolerated, since the worker may still be on its way to sleep when the
        // first count is taken.
        QVERIFY2(woken <= 1, qPrintable(QString::number(woken)));
        // The other half of the test: a worker that sleeps without polling must still wake up for
        // a new task.
        QVERIFY(m.downloadUpdates());
        QVERIFY(waitIdle(m));
        QVERIFY(m.updatesDownloaded());
    }

    void asyncResetAbortsThenWaitsItsTurn()
    {
        FakeUpdateScript script;
        script.blockDownload = true;
        AsyncModuleUpdateManager m(makeManager(script));
        m.checkForUpdates();
        m.downloadUpdates();
        // The reset must meet a download that is really running. The stage alone is not enough, so
        // the test also waits until the fake sits waiting for an abort and has written its log
        // entry.
        QVERIFY(waitFor([&] { return m.stage() == QtUpdate::DownloadUpdates && script.waitingForAbort > 0; }));
        QVERIFY(waitFor([&] { return script.joinedLog() == "check download"; }));
        m.checkForUpdates(); // queued behind the download
        QVERIFY(m.reset());  // aborts the download, then runs after the check
        QVERIFY(waitIdle(m));
        // The reset aborts the running download but does not drop the queued check, which still
        // runs. The reset then takes its turn behind it and clears what that check had found.
        QCOMPARE(script.joinedLog(), std::string("check download download-aborted check"));
        QCOMPARE(m.stage(), 0);
        QCOMPARE(m.state(), int(QtUpdate::Ready));
        QVERIFY(!m.worker(0) && !m.worker(1));
    }

    void destroyingDuringALongInstallAbortsAndJoins()
    {
        FakeUpdateScript script;
        script.blockInstall = true;
        auto m = std::make_unique<AsyncModuleUpdateManager>(makeManager(script));
        m->checkForUpdates();
        m->downloadUpdates();
        m->installUpdates();
        QVERIFY(waitFor([&] { return m->stage() == QtUpdate::InstallUpdates && script.waitingForAbort > 0; }));
        QElapsedTimer t;
        t.start();
        // This is the reset of the unique_ptr, which destroys the manager, and not the manager's
        // own reset().
        m.reset();
        QVERIFY(t.elapsed() < 10000);
        // The destructor must end the blocked install by aborting it and return after the worker
        // has finished, so "install-aborted" is already in the log here.
        QCOMPARE(script.joinedLog(),
                 std::string("check download datacheck datacheck prerequisites install install-aborted"));
    }

    // The owner ends the manager after its worker took a check but before the
    // check says it runs, where an abort finds nothing running: the end must
    // not wait for the check (at an exit, a check the service never answers).
    void destroyingAsACheckBeginsRunsNoCheck()
    {
        FakeUpdateScript script;
        script.blockCheck = true;
        const qint64 owner = testThreadId();
        std::atomic<bool> made{false}, destroying{false};
        // The hook runs while the worker is making its checker, and these two flags pass the turn
        // between the threads: made tells the owner that the worker has got there, destroying
        // tells the worker that the owner is about to end the manager.
        script.onCheckerMade = [&] {
            made = true;
            // On once the owner waits in its join, its abort done.
            waitFor([&] { return destroying && testThreadSleeps(owner); });
        };
        auto m = std::make_unique<AsyncModuleUpdateManager>(makeManager(script));
        QVERIFY(m->checkForUpdates());
        QVERIFY(waitFor([&] { return made.load(); }));
        // Set before the destruction starts. The owner also sleeps while it polls in waitFor(), so
        // a sleeping owner alone would not prove that it has reached the join.
        destroying = true;
        m.reset();
        // The checker was made, as the count of 1 shows, but its check was never run, so the log
        // stays empty.
        QCOMPARE(script.joinedLog(), std::string());
        QCOMPARE(script.checkers.load(), 1);
    }

    // The user's abort as a stage begins, before the manager holds the stage's
    // worker: the worker must not run its stage (a whole download, an install).
    void abortAsAStageBeginsRunsNoWork_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("stage");
        QTest::addColumn<QString>("log");
        // The log column holds what ran before the abort. The aborted stage's own entry,
        // "download" or "install", must be absent.
        QTest::newRow("download") << "c=2.0 d" << int(QtUpdate::DownloadUpdates) << "check";
        QTest::newRow("install") << "c=2.0 d i" << int(QtUpdate::InstallUpdates)
                                 << "check download datacheck datacheck prerequisites";
    }
    void abortAsAStageBeginsRunsNoWork()
    {
        QFETCH(QString, steps);
        FakeUpdateScript script;
        auto m = makeManager(script);
        const QStringList list = steps.split(' ');
        for (qsizetype i = 0; i + 1 < list.size(); ++i)
            QVERIFY(runStep(*m, script, list[i]));
        // Set after the preparing steps, so that it fires during the last step alone. The manager
        // is used directly here, so abort() is called on the same thread, from inside the running
        // step.
        script.onStageWorkerMade = [&] { QVERIFY(m->abort()); };
        QVERIFY(!runStep(*m, script, list.last()));
        QTEST(m->stage(), "stage");
        QCOMPARE(m->state(), int(QtUpdate::Failed));
        QFETCH(QString, log);
        QCOMPARE(QString::fromStdString(script.joinedLog()), log);
    }

    void abortFromAnotherThreadReachesTheStage()
    {
        FakeUpdateScript script;
        script.blockDownload = true;
        AsyncModuleUpdateManager m(makeManager(script));
        m.checkForUpdates();
        m.downloadUpdates();
        QVERIFY(waitFor([&] { return script.joinedLog() == "check download" && script.waitingForAbort > 0; }));
        QVERIFY(m.abort());
        QVERIFY(waitIdle(m));
        // The stage stays where the abort hit and the state turns to Failed, so a reader can tell
        // what was interrupted.
        QCOMPARE(m.stage(), int(QtUpdate::DownloadUpdates));
        QCOMPARE(m.state(), int(QtUpdate::Failed));
        QVERIFY(m.abort()); // idle: nothing to do
    }

    void readersInOtherThreadsDuringManyRounds()
    {
        FakeUpdateScript script;
        script.progressSwaps = 5;
        AsyncModuleUpdateManager m(makeManager(script));
        std::atomic<bool> stop{false};
        std::atomic<long> reads{0};
        std::vector<std::thread> readers;
        // The values read are thrown away; what matters is that the getters are called while the
        // worker changes the state. What a getter returns is kept in a local while it is read,
        // since the worker may replace the manager's own in the meantime.
        for (int r = 0; r < 4; ++r) {
            readers.emplace_back([&] {
                while (!stop) {
                    auto info = m.updateInfo();
                    if (info)
                        (void)info->version.size();
                    auto p = m.currentProgress();
                    if (p)
                        (void)(p->value() + p->maximum());
                    (void)m.lastError();
                    (void)(m.stage() + m.state() + m.updatesAvailable() + m.canDownloadUpdates() +
                           m.updatesDownloaded() + m.canInstallUpdates() + m.updatesInstalled() +
                           m.restartRequired() + m.installPrerequisitesResult() + m.initiator().first);
                    for (int i = 0; i < 5; ++i)
                        (void)m.worker(i);
                    ++reads;
                }
            });
        }
        const int rounds = 300;
        for (int i = 0; i < rounds; ++i) {
            m.checkForUpdates();
            m.downloadUpdates();
            m.installUpdates();
            // A reset aborts whatever stage is running, this round's too: it
            // is queued once this round has reached its installer.
            QElapsedTimer round;
            round.start();
            while (script.installers < i + 1 && round.elapsed() < 30000)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            QCOMPARE(int(script.installers), i + 1);
            // The next round's tasks are queued after this call, so its abort cannot hit them.
            // That is why each round can count on getting its own installer.
            m.reset();
            // Lets the queue run empty in rounds 0, 50, 100 and so on. In the other rounds the new
            // tasks line up behind a reset that may still be pending.
            if (i % 50 == 0)
                QVERIFY(waitIdle(m, 60000));
        }
        QVERIFY(waitIdle(m, 120000));
        // The readers run until the manager is idle and are joined before the checks below. They
        // refer to locals of this test, so they must end before it returns.
        stop = true;
        for (auto& t : readers)
            t.join();
        QCOMPARE(int(script.installers), rounds);
        QVERIFY(reads > 0);
    }
};

QTEST_MAIN(TestModuleUpdateManager)
#include "tst_moduleupdatemanager.moc"
