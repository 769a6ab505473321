/*
 * Checks how QtAbstractComplexModule runs its sub-modules: forward on a start, backward on a stop,
 * between a self-before and a self-after hook. Leaf modules and hooks write to one shared journal,
 * so the exact order of steps can be compared. The flags of a leaf decide how its run ends, and
 * the tests read which part of that outcome reaches the complex module. Flags have to be set
 * before the run in which they should count.
 */
#include <QtTest>
#include <QSignalSpy>
#include <QThread>

#include "app/qt/qtabstractcomplexmodule.h"

namespace {

// A leaf module that notes each run in a shared journal and ends as told.
class LeafModule : public QtAbstractModule
{
    Q_OBJECT
public:
    // The journal is not owned and must outlive the module.
    LeafModule(const QString& name, QStringList* journal) : m_name(name), m_journal(journal) {}

    // These flags are read in finish() and not in initialize(), so a held run can still be given
    // another outcome before it is ended.
    bool failInit = false;
    bool exitOnInit = false;
    bool restartOnInit = false;
    bool abortOnInit = false;
    // Has an effect only together with failInit.
    bool unsupportedOnFail = false;
    bool failDeinit = false;
    // Leaves the run open until finish() is called.
    bool holdRun = false;

    // Reports the run as started before finish() can end it, even when both happen inside this
    // call. The direction is stored because finish() has no argument and may be called much later.
    void initialize(bool init) override
    {
        m_journal->append(m_name + (init ? ":init" : ":deinit"));
        setInitializeRunning(true, init);
        m_init = init;
        if (!holdRun)
            finish();
    }

    void finish()
    {
        if (m_init) {
            // The three requests are set on a start and left alone on a stop. A leaf that asked to
            // exit therefore still asks during the stop pass that follows.
            m_needExit = exitOnInit;
            m_needRestart = restartOnInit;
            m_abortedByUser = abortOnInit;
            if (failInit) {
                // Set ahead of setInitFailed(), which ends the run, so that the parent finds the
                // flag when it reacts.
                m_unsupportedDeviceError = unsupportedOnFail;
                // With true as the last argument the call also ends the run, hence the return
                // without setInitializeRunning(false). The leaf's name becomes the description,
                // which lets a test tell whose error arrived.
                setInitFailed(true, genericError(7, "leaf.cpp,1", m_name.toStdString()), true);
                return;
            }
        } else if (failDeinit) {
            setInitFailed(false, genericError(8, "leaf.cpp,2"), true);
            return;
        }
        setInitializeRunning(false, m_init);
    }

private:
    QString m_name;
    QStringList* m_journal;
    bool m_init = true;
};

// A complex module that adds the given sub-modules in its self-before hook and
// drops them in its self-after hook of the stop pass.
class TestComplexModule : public QtAbstractComplexModule
{
    Q_OBJECT
public:
    // The sub-modules are kept here as plain pointers and handed to the base class later, in the
    // self-before hook.
    TestComplexModule(QList<QtAbstractModule*> subModules, QStringList* journal)
        : m_subModules(std::move(subModules)), m_journal(journal)
    {
    }

    bool failSelfBefore = false;
    // Gets one entry for each self-before call, so it shows both the thread and the number of
    // passes begun.
    QList<QThread*> hookThreads;

    using QtAbstractComplexModule::currentModuleIndex;
    using QtAbstractComplexModule::removeModule;

protected:
    // The list of sub-modules has to be complete before the finishing call at the end, since that
    // call lets the base class go on to the first of them.
    void initializeSelfBefore(bool init) override
    {
        hookThreads.append(QThread::currentThread());
        m_journal->append(QStringLiteral("self-before:%1").arg(int(init)));
        if (init) {
            for (auto* m : m_subModules)
                addModule(m);
            // False as the last argument records the error but leaves the run open. It ends
            // through the finishing call below.
            if (failSelfBefore)
                setInitFailed(true, genericError(3, "complex.cpp,1"), false);
        }
        onInitializeSelfBeforeFinished(init);
    }

    // Also reached when a start ended early at a failing or exiting sub-module. The list is kept
    // after a start because the stop pass still has to walk back through it.
    void initializeSelfAfter(bool init) override
    {
        m_journal->append(QStringLiteral("self-after:%1").arg(int(init)));
        if (!init)
            clearModules();
        onInitializeSelfAfterFinished(init);
    }

private:
    QList<QtAbstractModule*> m_subModules;
    QStringList* m_journal;
};

using Runs = QList<QList<QVariant>>;

// Runs one pass to its end and returns the module's initializeRunning reports.
Runs runPass(QtAbstractModule& module, bool init)
{
    // The spy must be connected before initialize(), because a pass can begin and end inside that
    // call.
    QSignalSpy spy(&module, &QtAbstractModule::initializeRunning);
    module.initialize(init);
    // The waiting macro contains a plain return, which would not compile in a function that
    // returns a value, so it sits in a lambda of its own.
    if (module.isInitializeRunning())
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!module.isInitializeRunning(), 2000); }();
    return Runs(spy.begin(), spy.end());
}

// The reports expected from one complete pass: running, then not running, with the same direction.
// For a stop this is {true, false}, {false, false}.
Runs startAndEnd(bool init)
{
    return {{true, init}, {false, init}};
}

} // namespace

// In each test the leaves are declared before the complex module, so it is destroyed while they
// still exist.
class TstModules : public QObject
{
    Q_OBJECT
private slots:
    // B fails at index 1, so C is not started but the self-after hook still runs. The stop pass
    // begins at that index: B is stopped although its start failed, then A, and C is left out.
    void failedSubModuleStopsStartAndStopRunsBackFromIt()
    {
        QStringList journal;
        LeafModule a("A", &journal), b("B", &journal), c("C", &journal);
        b.failInit = true;
        b.unsupportedOnFail = true;
        TestComplexModule complex({&a, &b, &c}, &journal);

        QCOMPARE(runPass(complex, true), startAndEnd(true));
        QCOMPARE(journal, QStringList({"self-before:1", "A:init", "B:init", "self-after:1"}));
        QVERIFY(complex.initFailed(true));
        QVERIFY(!complex.initFailed(false));
        QCOMPARE(complex.error().code, 7);
        QCOMPARE(complex.error().description, std::string("B"));
        QVERIFY(complex.isUnsupportedDeviceError());
        // The index stays where the start ended, and the stop pass below begins from it.
        QCOMPARE(complex.currentModuleIndex(), 1);

        journal.clear();
        QCOMPARE(runPass(complex, false), startAndEnd(false));
        QCOMPARE(journal, QStringList({"self-before:0", "B:deinit", "A:deinit", "self-after:0"}));
        QVERIFY(!c.isInitializeRunning());
    }

    // A failed start ends the forward pass, but a failed stop must not keep the remaining modules
    // from being stopped. The error stays with B, and the complex module reports success and code
    // 0.
    void failedStopOfSubModuleDoesNotStopTheBackwardPass()
    {
        QStringList journal;
        LeafModule a("A", &journal), b("B", &journal);
        b.failDeinit = true;
        TestComplexModule complex({&a, &b}, &journal);
        runPass(complex, true);
        QVERIFY(!complex.initFailed(true));
        journal.clear();

        QCOMPARE(runPass(complex, false), startAndEnd(false));
        QCOMPARE(journal, QStringList({"self-before:0", "B:deinit", "A:deinit", "self-after:0"}));
        QVERIFY(b.initFailed(false));
        QVERIFY(!complex.initFailed(false));
        QCOMPARE(complex.error().code, 0);
    }

    // An exit request ends the start at B as a failure would, but without marking it as failed.
    void exitRequestEndsBothPassesAtTheExitingModule()
    {
        QStringList journal;
        LeafModule a("A", &journal), b("B", &journal), c("C", &journal);
        b.exitOnInit = true;
        TestComplexModule complex({&a, &b, &c}, &journal);

        runPass(complex, true);
        QCOMPARE(journal, QStringList({"self-before:1", "A:init", "B:init", "self-after:1"}));
        QVERIFY(complex.needExit());
        QVERIFY(!complex.initFailed(true));

        // B still asks to exit, so the stop pass ends at B and A is left alone.
        journal.clear();
        QCOMPARE(runPass(complex, false), startAndEnd(false));
        QCOMPARE(journal, QStringList({"self-before:0", "B:deinit", "self-after:0"}));
    }

    void restartAndAbortAreTakenFromTheModuleWhereThePassEnded_data()
    {
        QTest::addColumn<int>("restartAt");
        QTest::addColumn<int>("failAt");
        QTest::addColumn<bool>("restart");
        QTest::addColumn<bool>("aborted");

        // In a pass without failure the last leaf, index 2, is where it ended. Requests made by A
        // or B are therefore not taken over. A failAt of -1 means that no leaf fails.
        QTest::newRow("first of a full pass") << 0 << -1 << false << false;
        QTest::newRow("middle of a full pass") << 1 << -1 << false << false;
        QTest::newRow("last of a full pass") << 2 << -1 << true << true;
        QTest::newRow("module that failed") << 1 << 1 << true << true;
        // A asks for a restart, but the pass ends at B, which asks for nothing, so both results
        // are false.
        QTest::newRow("module before the failed one") << 0 << 1 << false << false;
    }

    void restartAndAbortAreTakenFromTheModuleWhereThePassEnded()
    {
        QFETCH(int, restartAt);
        QFETCH(int, failAt);
        QFETCH(bool, restart);
        QFETCH(bool, aborted);

        QStringList journal;
        LeafModule a("A", &journal), b("B", &journal), c("C", &journal);
        QList<LeafModule*> leaves{&a, &b, &c};
        leaves[restartAt]->restartOnInit = true;
        leaves[restartAt]->abortOnInit = true;
        if (failAt >= 0)
            leaves[failAt]->failInit = true;
        TestComplexModule complex({&a, &b, &c}, &journal);

        runPass(complex, true);
        QCOMPARE(complex.needRestart(), restart);
        QCOMPARE(complex.abortedByUser(), aborted);
        QCOMPARE(complex.initFailed(true), failAt >= 0);
    }

    void withoutSubModulesEndsInsideTheCall()
    {
        QStringList journal;
        TestComplexModule complex({}, &journal);
        for (bool init : {true, false}) {
            // A new spy for each direction keeps the reports apart. No events are processed before
            // the comparison, which shows that both reports came inside the call.
            QSignalSpy spy(&complex, &QtAbstractModule::initializeRunning);
            complex.initialize(init);
            QCOMPARE(Runs(spy.begin(), spy.end()), startAndEnd(init));
        }
        QCOMPARE(journal, QStringList({"self-before:1", "self-after:1", "self-before:0", "self-after:0"}));
    }

    void callsWhileARunIsInProgressAreIgnored()
    {
        QStringList journal;
        LeafModule a("A", &journal), b("B", &journal);
        // Keeps the complex module's run open at A until finish() is called below.
        a.holdRun = true;
        TestComplexModule complex({&a, &b}, &journal);
        QSignalSpy spy(&complex, &QtAbstractModule::initializeRunning);

        complex.initialize(true);
        QVERIFY(complex.isInitializeRunning());
        // These calls are dropped and not queued: the final journal holds neither a second start
        // nor a stop.
        complex.initialize(false);
        complex.initialize(true);
        // Lets posted events run, so that a merely delayed reaction would show up in the journal.
        QCoreApplication::processEvents();
        QCOMPARE(journal, QStringList({"self-before:1", "A:init"}));
        QCOMPARE(spy.count(), 1);

        a.finish();
        QTRY_VERIFY_WITH_TIMEOUT(!complex.isInitializeRunning(), 2000);
        QCOMPARE(journal, QStringList({"self-before:1", "A:init", "B:init", "self-after:1"}));
        QCOMPARE(Runs(spy.begin(), spy.end()), startAndEnd(true));
    }

    void failedSelfBeforeHookEndsTheRunAtOnce()
    {
        QStringList journal;
        LeafModule a("A", &journal);
        TestComplexModule complex({&a}, &journal);
        complex.failSelfBefore = true;

        QSignalSpy spy(&complex, &QtAbstractModule::initializeRunning);
        complex.initialize(true);
        // The run was reported as ended before any event was processed. The journal below shows
        // that neither A nor the self-after hook ran.
        QCOMPARE(Runs(spy.begin(), spy.end()), startAndEnd(true));
        QCoreApplication::processEvents();
        QCOMPARE(journal, QStringList({"self-before:1"}));
        QVERIFY(complex.initFailed(true));
        QCOMPARE(complex.error().code, 3);

        // The flag is never cleared: a second start ends the same way.
        journal.clear();
        QCOMPARE(runPass(complex, true), startAndEnd(true));
        QCOMPARE(journal, QStringList({"self-before:1"}));
    }

    void lateReportOfARemovedModuleIsIgnored()
    {
        QStringList journal;
        LeafModule a("A", &journal), b("B", &journal);
        a.holdRun = true;
        TestComplexModule complex({&a, &b}, &journal);
        complex.initialize(true);
        // Removes the module whose end the pass is waiting for. Its later report must not move the
        // pass on to B, so the run stays open.
        complex.removeModule(&a);
        a.finish();
        QCoreApplication::processEvents();
        QCOMPARE(journal, QStringList({"self-before:1", "A:init"}));
        QVERIFY(complex.isInitializeRunning());

        // Removing a module that is not in the list changes nothing.
        complex.removeModule(&a);
        QVERIFY(complex.isInitializeRunning());
    }

    void callFromAnotherThreadRunsInTheModulesThread()
    {
        QStringList journal;
        LeafModule a("A", &journal);
        TestComplexModule complex({&a}, &journal);
        QThread worker;
        worker.start();
        // Both modules have to live in the worker thread. Each is moved from here because
        // moveToThread() must be called in the object's current thread.
        a.moveToThread(&worker);
        complex.moveToThread(&worker);

        // Reports hop to this thread, so reading after them is safe.
        Runs reports;
        connect(&complex, &QtAbstractModule::initializeRunning, this,
                [&reports](bool running, bool init) { reports.append({running, init}); });
        // Called from this thread while the module lives in the other one, so the work has to be
        // passed across. A single entry in hookThreads, the worker, shows that it was.
        complex.initialize(true);
        QTRY_COMPARE_WITH_TIMEOUT(reports, startAndEnd(true), 2000);
        QCOMPARE(complex.hookThreads, QList<QThread*>({&worker}));
        QCOMPARE(journal, QStringList({"self-before:1", "A:init", "self-after:1"}));

        // The thread must have ended before the locals are destroyed: a running QThread must not
        // be deleted, and the modules must not be in use there.
        worker.quit();
        worker.wait();
    }
};

QTEST_GUILESS_MAIN(TstModules)
#include "tst_modules.moc"
