/*
 * Checks services around the operating system: URL tests, event listeners, shutdown handling, task
 * timing, version parsing and the command lines of virus scanners. Many tests are tables, where a
 * data function fills rows and the test of the same name runs once for each row. Helper classes at
 * the top stand in for what a test cannot let happen or wait for, such as quitting the process or
 * real time passing. The remaining tests use temporary folders, small scripts and worker threads,
 * so the order of starting, releasing and joining matters there.
 */
#include <QtTest>
#include <QSignalSpy>

#include <atomic>
#include <thread>

#include "../process/testscripts.h"
#include "testfiles.h"
#include "qt/db/qtappmiscdatasqltable.h"
#include "qt/misc/antivirus/commandlineargs.h"
#include "qt/process/splitcommandlineargs.h"
#include "qt/misc/antivirus/qtknownantivirusesmanager.h"
#include "qt/misc/antivirus/qtusercustomantivirusmanager.h"
#include "qt/misc/os/omxlinuxosversion.h"
#include "windows/uwp/uwpapp.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/misc/omxconsumesvaevents.h"
#include "qt/misc/omxraisesvaevents.h"
#include "qt/misc/omxvaevent.h"
#include "qt/misc/qttasksspeedstracker.h"
#include "qt/misc/shutdown/qtappautoshutdownmanager.h"
#include "qt/misc/shutdown/qtappautoshutdownpreventcompositeobject.h"
#include "qt/misc/shutdown/qtappdelayedshutdownmanager.h"
#include "qt/misc/shutdown/qtapplastshutdowntimemanager.h"
#include "qt/misc/shutdown/qtappmodulemanager.h"
#include "qt/misc/urlschemes.h"

namespace {

// The payload for the object form of an event; RecordingListener casts back to this type.
struct NumberedEvent : omxVaEvent
{
    int number = 0;
};

// Records what it hears as "name:id:args".
class RecordingListener : public omxConsumesVaEvents
{
public:
    // The log is borrowed and has to outlive the listener. Several listeners write to one log,
    // which makes the order between them visible.
    RecordingListener(QString name, QStringList* log) : m_name(std::move(name)), m_log(log) {}
    void onVaEvent(omxRaisesVaEvents*, int eventId, va_list args) override
    {
        QStringList parts{m_name, QString::number(eventId)};
        // event 1 carries two ints
        if (eventId == 1) {
            // The types and their order must match what was raised. Other event ids are raised
            // here without arguments, and reading a missing one is undefined.
            parts << QString::number(va_arg(args, int));
            parts << QString::number(va_arg(args, int));
        }
        m_log->append(parts.join(QLatin1Char(':')));
    }
    void onEvent(omxRaisesVaEvents*, const omxVaEvent* event) override
    {
        // The cast is unchecked, so this listener may only be given NumberedEvent objects.
        m_log->append(m_name + QStringLiteral(":obj:") +
                      QString::number(static_cast<const NumberedEvent*>(event)->number));
    }

private:
    QString m_name;
    QStringList* m_log;
};

// Holds the raise open until released.
class BlockingListener : public omxConsumesVaEvents
{
public:
    // Shared between the raising thread and the test thread, hence atomic.
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    void onVaEvent(omxRaisesVaEvents*, int, va_list) override
    {
        // Tells the test that the raise is now inside a listener. The thread then stays here until
        // release is set, and finished marks the way out.
        entered = true;
        while (!release)
            std::this_thread::yield();
        finished = true;
    }
};

class TestRaiser : public omxRaisesVaEvents
{
};

// Counts instead of quitting, so the test process lives on and can check how often a quit was
// carried out.
class CountingShutdownManager : public QtAppDelayedShutdownManager
{
public:
    int quits = 0;

protected:
    void quitApplication() override { ++quits; }
};

class SwitchPreventer : public QtAppAutoShutdownPreventObject
{
public:
    bool preventsAutoShutdown() const override { return on; }
    // Emits even when the value stays the same, so the manager also gets signals without a change,
    // as with the first p in "LUpPpLU".
    void set(bool value)
    {
        on = value;
        emit stateChanged();
    }
    bool on = false;
};

// A clock the test moves by hand, in milliseconds.
struct ManualClock
{
    // Nanoseconds, shared with every function that clock() hands out. It starts at one second and
    // not at 0, because an end time of 0 means an unfinished task in taskTreeRules.
    std::shared_ptr<qint64> ns = std::make_shared<qint64>(1000000000);
    void advanceMs(qint64 ms) { *ns += ms * 1000000; }
    QtTasksSpeedsTracker::Clock clock() const
    {
        // Captures the pointer and not this, so the function stays valid and sees later advances
        // even if the ManualClock is gone.
        auto p = ns;
        return [p] { return *p; };
    }
};

} // namespace

class TstOsServices : public QObject
{
    Q_OBJECT

private slots:
    void urlPredicates_data();
    void urlPredicates();
    void appendQuery_data();
    void appendQuery();

    void eventsReachListenersInOrder();
    void removeListenerWaitsForRunningRaise();

    void delayedShutdownWaitsForLoopAndObjects();
    void autoShutdown_data();
    void autoShutdown();
    void moduleManagerRequestsAndQuitEvent();
    void shutdownTimesSurviveRestart();

    void taskDurations_data();
    void taskDurations();
    void taskTreeRules();

    void kernelVersion_data();
    void kernelVersion();
    void storeFeaturesAbsent();

    void splitArgs_data();
    void splitArgs();
    void scannerArguments_data();
    void scannerArguments();
    void customScannerGetsPathWhole();
    void knownScannersFromPath();
    void realClamscanFindsEicar();
};

void TstOsServices::urlPredicates_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<bool>("www");
    QTest::addColumn<bool>("absolute");
    QTest::addColumn<bool>("http");
    QTest::addColumn<bool>("https");

    // QUrl keeps schemes in lower case, so the capitals pass every test
    QTest::newRow("https capitals") << QUrl("HTTPS://example.org/a") << true << true << true << true;
    QTest::newRow("https") << QUrl("https://example.org/a") << true << true << true << true;
    QTest::newRow("http") << QUrl("http://example.org/a") << true << true << true << false;
    // ftp, tftp and gopher count as www schemes although they are not http.
    QTest::newRow("ftp") << QUrl("ftp://example.org/a") << true << true << false << false;
    QTest::newRow("tftp") << QUrl("tftp://example.org/a") << true << true << false << false;
    QTest::newRow("gopher") << QUrl("gopher://example.org/") << true << true << false << false;
    // An absolute URL need not be a www one; file and magnet differ in just these two columns.
    QTest::newRow("file") << QUrl("file:///tmp/a") << false << true << false << false;
    QTest::newRow("magnet") << QUrl("magnet:?xt=urn:btih:00") << false << true << false << false;
    // Without a scheme QUrl takes the whole text as a relative path, so even the absolute test
    // fails.
    QTest::newRow("no scheme") << QUrl("example.org/a") << false << false << false << false;
    // The blank in the host and the port above 65535 make the URL invalid in strict mode.
    QTest::newRow("invalid") << QUrl("http://exa mple.org:99999/", QUrl::StrictMode) << false << false << false << false;
}

void TstOsServices::urlPredicates()
{
    QFETCH(QUrl, url);
    QFETCH(bool, www);
    QFETCH(bool, absolute);
    QFETCH(bool, http);
    QFETCH(bool, https);
    // Both functions are held to the same column, so the rows expect no difference between them.
    QCOMPARE(hasWwwScheme(url), www);
    QCOMPARE(isWwwUrl(url), www);
    QCOMPARE(isValidAbsoluteUrl(url), absolute);
    QCOMPARE(isHttpUrl(url), http);
    QCOMPARE(isHttpsUrl(url), https);
}

void TstOsServices::appendQuery_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");

    QTest::newRow("after a query") << QUrl("http://h/p?a=1") << "b=2" << "a=1&b=2";
    QTest::newRow("no query") << QUrl("http://h/p") << "b=2" << "b=2";
    // %26 is an ampersand inside the value. Decoding it on the way would turn the one parameter q
    // into two.
    QTest::newRow("encoded kept") << QUrl("http://h/p?q=a%26b") << "c=3" << "q=a%26b&c=3";
}

void TstOsServices::appendQuery()
{
    QFETCH(QUrl, url);
    QFETCH(QString, text);
    QFETCH(QString, query);
    // Compared fully encoded, since a decoded query could hide a lost %26.
    QCOMPARE(appendUrlQuery(url, text).query(QUrl::FullyEncoded), query);
}

void TstOsServices::eventsReachListenersInOrder()
{
    TestRaiser raiser;
    raiser.raiseEvent(1, 2, 3); // nobody listens: nothing happens
    QStringList log;
    RecordingListener a("a", &log);
    RecordingListener b("b", &log);
    raiser.addListener(&a);
    raiser.addListener(&b);
    // A second registration of the same listener counts: a hears each event twice, before and
    // after b.
    raiser.addListener(&a);
    // every listener reads the arguments from the start
    raiser.raiseEvent(1, 7, 8);
    NumberedEvent event;
    event.number = 5;
    raiser.raiseEvent(event);
    // The extra parentheses keep the macro from splitting the list at its commas.
    QCOMPARE(log, (QStringList{"a:1:7:8", "b:1:7:8", "a:1:7:8", "a:obj:5", "b:obj:5", "a:obj:5"}));

    log.clear();
    // Takes away one of the two registrations of a, so a still hears event 2 exactly once.
    raiser.removeListener(&a);
    raiser.removeListener(&b);
    raiser.removeListener(&b); // not registered any more: nothing
    raiser.raiseEvent(2);
    QCOMPARE(log, QStringList{"a:2"});
}

// Shows that removeListener blocks while a raise is running, which lets the caller destroy the
// listener as soon as it returns.
void TstOsServices::removeListenerWaitsForRunningRaise()
{
    TestRaiser raiser;
    BlockingListener listener;
    raiser.addListener(&listener);
    std::thread raising([&raiser] { raiser.raiseEvent(3); });
    // Makes sure the raise is inside the listener before the removal starts; otherwise the removal
    // could win and prove nothing.
    while (!listener.entered)
        std::this_thread::yield();

    std::atomic<bool> removed{false};
    std::thread removing([&] {
        raiser.removeListener(&listener);
        removed = true;
    });
    // Gives the other thread time to get through removeListener if it did not wait.
    QTest::qSleep(50);
    QVERIFY(!removed);
    // Has to come before the join: the removal waits for the raise, and the raise waits for this
    // flag.
    listener.release = true;
    removing.join();
    // the raise had ended before removeListener returned
    QVERIFY(listener.finished);
    raising.join();
}

void TstOsServices::delayedShutdownWaitsForLoopAndObjects()
{
    CountingShutdownManager manager;
    QSignalSpy requested(&manager, &QtAppDelayedShutdownManager::shutdownRequested);
    QSignalSpy ready(&manager, &QtAppDelayedShutdownManager::readyToQuit);
    auto* first = new QObject;
    auto* second = new QObject;
    manager.waitForObject(first, true);
    // Registering twice must not need two releases; the single delete below is enough.
    manager.waitForObject(first, true); // once only
    manager.waitForObject(second, true);
    // Null is ignored. If it were counted, readyToQuit could not come after the two real objects
    // are gone.
    manager.waitForObject(nullptr, true);

    // before the event loop has run: announced, not carried out
    manager.shutdownApp("user");
    // A later request changes nothing: there is one signal and the first reason stays.
    manager.shutdownApp("other");
    QCOMPARE(requested.count(), 1);
    QCOMPARE(manager.reason(), QStringLiteral("user"));
    QCoreApplication::processEvents();
    // The loop has run by now, so the two objects are all that still holds the quit back.
    QCOMPARE(ready.count(), 0);

    delete first;
    QCOMPARE(ready.count(), 0);
    // Giving up the wait for a living object counts like its destruction. It was the last one, so
    // the quit follows at once.
    manager.waitForObject(second, false);
    QCOMPARE(ready.count(), 1);
    QCOMPARE(manager.quits, 1);
    // No longer waited for, so its end must not cause a second quit.
    delete second;
    QCOMPARE(ready.count(), 1);

    // a request before the loop runs is carried out once it runs
    CountingShutdownManager early;
    QSignalSpy earlyReady(&early, &QtAppDelayedShutdownManager::readyToQuit);
    QtAppDelayedShutdownManager::shutdownAppQueued(&early, "queued");
    // The static call only posts the request; nothing has changed until this thread handles
    // events.
    QVERIFY(!early.isShutdownRequested());
    QTRY_COMPARE(earlyReady.count(), 1);
    QCOMPARE(early.quits, 1);
    QCOMPARE(early.reason(), QStringLiteral("queued"));

    // an object of another thread counts as gone when its destruction is reported here
    CountingShutdownManager cross;
    QThread worker;
    worker.start();
    auto* remote = new QObject;
    remote->moveToThread(&worker);
    cross.waitForObject(remote, true);
    // Lets the manager see the loop running, so that remote is the sole reason for the 0 quits
    // below.
    QCoreApplication::processEvents();
    cross.shutdownApp("remote");
    QCOMPARE(cross.quits, 0);
    // Deleted in its own thread. The manager learns of it through this thread's event loop, so the
    // check has to poll.
    QMetaObject::invokeMethod(remote, [remote] { delete remote; }, Qt::QueuedConnection);
    QTRY_COMPARE(cross.quits, 1);
    worker.quit();
    worker.wait();
}

void TstOsServices::autoShutdown_data()
{
    // steps: L lock, U unlock, P/p preventer on/off, D destroy the preventer
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("shutdowns");

    // Traced: the unlock finds the preventer on and waits, then p turns it off with no lock left,
    // which gives the one shutdown.
    QTest::newRow("preventer off at the end") << "LPUp" << 1;
    QTest::newRow("unlock while preventing") << "LPU" << 0;
    QTest::newRow("lock never released") << "LPp" << 0;
    // Locks are counted: one of two is still held when the preventer goes off.
    QTest::newRow("two locks, one unlock") << "LLUp" << 0;
    // D drops the test's reference while the preventer is on. The manager must not keep it alive,
    // and its death has to count as a release.
    QTest::newRow("preventer dies while preventing") << "LPUD" << 1;
    // The first U already shuts down. The later p, P, p and the second lock and unlock must not
    // signal again.
    QTest::newRow("only once") << "LUpPpLU" << 1;
}

void TstOsServices::autoShutdown()
{
    QFETCH(QString, steps);
    QFETCH(int, shutdowns);

    QtAppAutoShutdownManager manager;
    QSignalSpy shutdown(&manager, &QtAppAutoShutdownManager::shutdownApp);
    auto preventer = QSharedPointer<SwitchPreventer>::create();
    manager.preventer()->addObject(preventer);
    // a dead member changes nothing
    {
        // The temporary shared pointer dies at the end of this statement, so the weak one is
        // expired before it is added.
        QWeakPointer<QtAppAutoShutdownPreventObject> dead = QSharedPointer<SwitchPreventer>::create();
        QSignalSpy changed(manager.preventer(), &QtAppAutoShutdownPreventObject::stateChanged);
        manager.preventer()->addObject(dead);
        QCOMPARE(changed.count(), 0);
    }
    for (QChar step : steps) {
        switch (step.toLatin1()) {
        case 'L': manager.lock(); break;
        case 'U': manager.unlock(); break;
        case 'P': preventer->set(true); break;
        case 'p': preventer->set(false); break;
        case 'D': preventer.reset(); break;
        }
    }
    QCOMPARE(shutdown.count(), shutdowns);
}

void TstOsServices::moduleManagerRequestsAndQuitEvent()
{
    auto manager = std::make_shared<QtAppModuleManager>("Veltrane", "6.1.2.3");
    QSignalSpy requested(manager.get(), &QtAppModuleManager::shutdownRequested);
    // Of the values 0, 1 and 2 only 1 gives true as the first signal argument; the flag is passed
    // on as the second.
    QVERIFY(manager->requestShutdown(1, true));
    QVERIFY(manager->requestShutdown(0, false));
    QVERIFY(manager->requestShutdown(2, true));
    QCOMPARE(requested.count(), 3);
    QCOMPARE(requested.at(0), (QVariantList{true, true}));
    QCOMPARE(requested.at(1), (QVariantList{false, false}));
    QCOMPARE(requested.at(2), (QVariantList{false, true}));
    QCOMPARE(manager->name(), std::string("Veltrane"));
    QCOMPARE(manager->version(), std::string("6.1.2.3"));
    QVERIFY(!manager->isUpdateInstallDeferred());

    QStringList log;
    RecordingListener updater("updater", &log);
    // The listener and state calls go through the base type, the way a caller that knows only
    // ModuleManager makes them.
    std::shared_ptr<ModuleManager> asModule = manager;
    asModule->addListener(&updater);
    QCOMPARE(asModule->state(), 0);
    // Moves the state from 0 to 1 and raises event 0, which the listener records without
    // arguments.
    manager->onAppAboutToQuit();
    QCOMPARE(asModule->state(), 1);
    QCOMPARE(log, QStringList{"updater:0"});
    // The listener is destroyed before the manager at the end of the scope, so it is taken out
    // while both exist.
    asModule->removeListener(&updater);
}

void TstOsServices::shutdownTimesSurviveRestart()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("misc.sqlite");
    int connection = 0;
    // Each call opens the same file under a new connection name, so the file is all that carries
    // over, as after a restart.
    auto openStore = [&] {
        auto db = QSharedPointer<MultiThreadedSqlDatabaseManager>::create(path, QStringLiteral("shutdown%1").arg(++connection));
        db->openDatabase();
        return QSharedPointer<QtAppMiscDataSqlTable>::create(db);
    };

    QDateTime systemTime;
    QDateTime appTime;
    {
        QtAppLastShutDownTimeManager times(openStore(), false);
        QVERIFY(!times.lastSystemShutDownTime().isValid());
        QVERIFY(!times.lastAppShutDownTime().isValid());
        times.onSystemShuttingDown();
        // Keeps the two times apart, as the check below needs the later one to be strictly
        // greater.
        QTest::qSleep(5);
        times.onAppAboutToQuit();
        systemTime = times.lastSystemShutDownTime();
        // The quit time of this run is what the next run returns as lastAppShutDownTime().
        appTime = times.lastAppQuitTime();
        QVERIFY(systemTime.isValid());
        QVERIFY(appTime > systemTime);
    }
    {
        // the quit no longer overwrites the system's time
        QtAppLastShutDownTimeManager times(openStore(), true);
        QCOMPARE(times.lastSystemShutDownTime(), systemTime);
        QCOMPARE(times.lastAppShutDownTime(), appTime);
        times.onSystemShuttingDown();
        times.onAppAboutToQuit();
        QCOMPARE(times.lastSystemShutDownTime(), systemTime);
    }
    // A third run reads the file again: neither stored time was changed by the calls of the second
    // run.
    QtAppLastShutDownTimeManager times(openStore(), true);
    QCOMPARE(times.lastSystemShutDownTime(), systemTime);
    QCOMPARE(times.lastAppShutDownTime(), appTime);
}

void TstOsServices::taskDurations_data()
{
    // children as "startMs-endMs" relative to the task's start
    QTest::addColumn<qint64>("taskMs");
    QTest::addColumn<QStringList>("children");
    QTest::addColumn<qint64>("singleThreshold");
    QTest::addColumn<qint64>("nestedThreshold");
    QTest::addColumn<bool>("reported");
    QTest::addColumn<qint64>("single");
    QTest::addColumn<qint64>("withNested");

    // Task times are in milliseconds, thresholds and results in microseconds. The task alone takes
    // 1500 - 1450 = 50 ms, below its limit of 100 ms, but the 1500 ms in total pass the limit of
    // 1000 ms.
    QTest::newRow("slow in total") << qint64(1500) << QStringList{"0-1450"} << qint64(100000) << qint64(1000000)
                                   << true << qint64(50000) << qint64(1500000);
    // The other way round: 150 ms pass the limit for the task alone, while the total is far below
    // its own.
    QTest::newRow("slow alone") << qint64(150) << QStringList{} << qint64(100000) << qint64(1000000) << true
                                << qint64(150000) << qint64(150000);
    QTest::newRow("fast enough") << qint64(99) << QStringList{} << qint64(100000) << qint64(1000000) << false
                                 << qint64(0) << qint64(0);
    // The children cover 0 to 150 once, not 100 + 100, which leaves 200 - 150 = 50 ms. That equals
    // the threshold, so reaching it is enough for a report.
    QTest::newRow("overlapping children once") << qint64(200) << QStringList{"0-100", "50-150"} << qint64(50000)
                                               << qint64(0) << true << qint64(50000) << qint64(200000);
    // The child at 20-30 lies inside 10-200 and adds nothing: 190 + 10 ms are covered, and 300 -
    // 200 leaves 100 ms.
    QTest::newRow("contained child") << qint64(300) << QStringList{"10-200", "20-30", "250-260"} << qint64(1)
                                     << qint64(0) << true << qint64(100000) << qint64(300000);
    // A threshold of 0 switches its check off; otherwise 5000 ms would be reported.
    QTest::newRow("thresholds 0") << qint64(5000) << QStringList{} << qint64(0) << qint64(0) << false << qint64(0)
                                  << qint64(0);
}

void TstOsServices::taskDurations()
{
    QFETCH(qint64, taskMs);
    QFETCH(QStringList, children);
    QFETCH(qint64, singleThreshold);
    QFETCH(qint64, nestedThreshold);
    QFETCH(bool, reported);
    QFETCH(qint64, single);
    QFETCH(qint64, withNested);

    ManualClock clock;
    QtTasksSpeedsTracker tracker(clock.clock(), nullptr);
    tracker.setThresholds(singleThreshold, nestedThreshold);
    QSignalSpy slow(&tracker, &QtTasksSpeedsTracker::tooSlowTask);

    const auto task = tracker.addTask("Init", false);
    // children are created and finished in time order of their events
    struct Event { qint64 at; int child; bool start; };
    QList<Event> events;
    for (int i = 0; i < children.size(); ++i) {
        const QStringList span = children[i].split('-');
        events << Event{span[0].toLongLong(), i, true} << Event{span[1].toLongLong(), i, false};
    }
    // Stable, so events at the same time keep the order they were added in and a child's start
    // stays before its end.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.at < b.at; });
    QVector<QtTasksSpeedsTracker::TaskRef> refs(children.size());
    qint64 now = 0;
    for (const Event& e : events) {
        // Moves the clock by the gap since the last event. For "0-100" and "50-150" the steps are
        // 0, 50, 50 and 50, and the task's end adds the last 50.
        clock.advanceMs(e.at - now);
        now = e.at;
        if (e.start)
            refs[e.child] = tracker.addTask(QStringLiteral("child%1").arg(e.child), false, task);
        else
            tracker.finishTask(refs[e.child]);
    }
    // Children can pass the thresholds too, so their reports are counted off before the task
    // itself finishes.
    const int childReports = slow.count();
    clock.advanceMs(taskMs - now);
    tracker.finishTask(task);
    tracker.finishTask(task); // final: at most one report
    QCOMPARE(slow.count() - childReports, reported ? 1 : 0);
    if (reported) {
        const QVariantList args = slow.last();
        // The task reference is weak; lock() gives the shared node that the signal carries.
        QCOMPARE(args.at(0).value<QtTasksSpeedsTracker::TasksTree>(), task.lock());
        QCOMPARE(args.at(1).toLongLong(), single);
        QCOMPARE(args.at(2).toLongLong(), withNested);
    }
}

void TstOsServices::taskTreeRules()
{
    ManualClock clock;
    auto tracker = QSharedPointer<QtTasksSpeedsTracker>::create(clock.clock(), nullptr);
    // One microsecond for the task alone and no check of the total, so finishing a task that took
    // any time gives a report and the spy counts such finishes.
    tracker->setThresholds(1, 0);
    QSignalSpy slow(tracker.data(), &QtTasksSpeedsTracker::tooSlowTask);

    QtTasksSpeedsTracker::RunningTask modules(tracker, tracker->addTask("App Modules Init", false));
    {
        // Finished by leaving the block, so the clock has to be advanced inside it.
        auto scoped = modules.startSubTask("FfmpegInit");
        clock.advanceMs(3);
    }
    QCOMPARE(slow.count(), 1);
    // The path starts at the tracker's root, whose name is TASKS.
    QCOMPARE(QtTasksSpeedsTracker::taskPath(slow.last().at(0).value<QtTasksSpeedsTracker::TasksTree>()),
             QStringLiteral("TASKS/App Modules Init/FfmpegInit"));

    // a name registered twice: only the later task finishes by name
    const auto earlier = modules.addSubTask("Db", true);
    const auto later = modules.addSubTask("Db", true);
    clock.advanceMs(1);
    tracker->finishNamedTask("Db");
    // The name was used up by the call before, and "never" was not registered; neither call may
    // reach the earlier task.
    tracker->finishNamedTask("Db");
    tracker->finishNamedTask("never");
    // Still 0, so the earlier task counts as running even though a task of its name was finished.
    QCOMPARE(earlier.lock()->value().endTime, qint64(0));
    QVERIFY(later.lock()->value().endTime != 0);

    // nothing is created under a finished parent; its scoped task finishes nothing
    const int reports = slow.count();
    const auto done = tracker->addTask("Done", false);
    clock.advanceMs(1);
    tracker->finishTask(done);
    QVERIFY(tracker->addTask("late", false, done).expired());
    {
        auto none = tracker->startTask("late", done);
        QVERIFY(none.task().expired());
    }
    tracker->finishTask(QtTasksSpeedsTracker::TaskRef());
    // Just the finish of done is added. The refused tasks and the empty reference report nothing.
    QCOMPARE(slow.count(), reports + 1);

    // a removed task is freed and no longer a child (the spy's copies let go first)
    slow.clear();
    // The root has other children by now, so the check compares with this count and not with a
    // fixed number.
    const int before = int(tracker->root()->children().size());
    tracker->removeTask(done);
    QVERIFY(done.expired());
    QCOMPARE(int(tracker->root()->children().size()), before - 1);
    tracker->removeTask(QtTasksSpeedsTracker::TaskRef());
}

void TstOsServices::kernelVersion_data()
{
    QTest::addColumn<QString>("release");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("build");

    // Reading stops after three numbers, so the 13 behind the dash is not used.
    QTest::newRow("debian") << "6.1.0-13-amd64" << 6 << 1 << 0;
    QTest::newRow("four numbers") << "5.15.133.1-microsoft-standard-WSL2" << 5 << 15 << 133;
    // Parts that are not there read as 0.
    QTest::newRow("two numbers") << "4.9" << 4 << 9 << 0;
    QTest::newRow("empty") << "" << 0 << 0 << 0;
    QTest::newRow("no number") << "linux" << 0 << 0 << 0;
    // The first number does not fit an int. The whole version becomes 0, and the 1 behind it is
    // not kept as the minor number.
    QTest::newRow("absurd number") << "99999999999.1" << 0 << 0 << 0;
}

void TstOsServices::kernelVersion()
{
    QFETCH(QString, release);
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, build);
    const omxLinuxOsVersion version(release);
    QCOMPARE(version.familyName(), QStringLiteral("Linux"));
    QCOMPARE(version.majorVersion(), major);
    QCOMPARE(version.minorVersion(), minor);
    QCOMPARE(version.buildNumber(), build);
    // Without an argument the version comes from the running system, so only a plausible value can
    // be checked.
    QVERIFY(omxLinuxOsVersion().majorVersion() > 0);
    QVERIFY(linuxVersionString().contains('.'));
}

void TstOsServices::storeFeaturesAbsent()
{
    // looked up beside the program only, never through the search order
    QVERIFY(UwpApp::defaultLibraryPath().startsWith(QCoreApplication::applicationDirPath() + '/'));
    UwpApp beside;
    QVERIFY(!beside.features());
    // A bare file name would make the dynamic loader go through its search path, so it has to be
    // refused.
    UwpApp relative(QStringLiteral("libstorefeatures.so"));
    QVERIFY(!relative.features());
    // Nothing was loaded, and the call must cope with that.
    beside.uninitialize();
}

void TstOsServices::splitArgs_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("args");

    QTest::newRow("quotes of both kinds") << "-a  \"b c\"  'd'" << QStringList{"-a", "b c", "d"};
    QTest::newRow("empty quotes vanish") << "x \"\" y" << QStringList{"x", "y"};
    // Either kind of quote flips the same flag: the double quote opens, the apostrophe closes, and
    // the next double quote opens again up to the end.
    QTest::newRow("one flag for both kinds") << "\"a'b\"c" << QStringList{"abc"};
    // The missing closing quote is no error; the rest of the line, both blanks included, becomes
    // one argument.
    QTest::newRow("unbalanced runs to the end") << "a \"b  c" << QStringList{"a", "b  c"};
    QTest::newRow("white space only") << " \t\n " << QStringList{};
}

void TstOsServices::splitArgs()
{
    QFETCH(QString, line);
    QFETCH(QStringList, args);
    QCOMPARE(splitCommandLineArgs(line), args);
}

// The expected lists hold only if the template is split first and the path put in afterwards, so
// that blanks and quotes in a path cannot start a new argument.
void TstOsServices::scannerArguments_data()
{
    QTest::addColumn<QString>("argsTemplate");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("args");

    QTest::newRow("path with a blank") << "scan %path%" << "/tmp/My Files/a.zip"
                                       << QStringList{"scan", "/tmp/My Files/a.zip"};
    QTest::newRow("flags before") << "/_ /D /P=2 %path%" << "/x.iso" << QStringList{"/_", "/D", "/P=2", "/x.iso"};
    QTest::newRow("apostrophe") << "scan %path%" << "/d/it's.mp4" << QStringList{"scan", "/d/it's.mp4"};
    QTest::newRow("quotes and an option") << "%path%" << "/d/a' --x '.mp4" << QStringList{"/d/a' --x '.mp4"};
    QTest::newRow("inside an argument") << "--file=%path% -v" << "/d/a \"b\".iso"
                                        << QStringList{"--file=/d/a \"b\".iso", "-v"};
    // The placeholder is replaced once; the same text inside the path is left as it is.
    QTest::newRow("path holding the placeholder") << "%path%" << "/d/%path%" << QStringList{"/d/%path%"};
}

void TstOsServices::scannerArguments()
{
    QFETCH(QString, argsTemplate);
    QFETCH(QString, path);
    QFETCH(QStringList, args);
    QtUserCustomAntivirusManager scanner;
    scanner.setArgumentsTemplate(argsTemplate);
    QCOMPARE(scanner.arguments(path), args);
}

void TstOsServices::customScannerGetsPathWhole()
{
    QtUserCustomAntivirusManager scanner;
    QCOMPARE(scanner.uid(), QStringLiteral("userCustom"));
    QVERIFY(scanner.displayName().isEmpty());
    // Not available as long as no executable has been set.
    QVERIFY(!scanner.isAvailable());

    // a template without the placeholder keeps the previous one
    scanner.setArgumentsTemplate("--scan %path% --quiet");
    scanner.setArgumentsTemplate("--scan everything");
    QCOMPARE(scanner.argumentsTemplate(), QStringLiteral("--scan %path% --quiet"));
    QString error;
    QVERIFY(!isValidCustomAntivirusArgs("--scan everything", error));
    QCOMPARE(error, QStringLiteral("Missing %path% parameter."));
    QVERIFY(isValidCustomAntivirusArgs("%path%", error));

    QTemporaryDir dir;
    const QString out = dir.filePath("args.txt");
    // The script writes each argument on its own line, so the file shows where one ends and the
    // next begins.
    scanner.setExecutablePath(
        writeScript(dir.path(), "scanner", QStringLiteral("for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'").arg(out)));
    QVERIFY(scanner.isAvailable());
    const QString target = dir.filePath("my it's \"best\" a' --x '.mp4");
    writeFile(target, "data");
    QProcess run;
    // Program and argument list go to the process without a shell, so nothing interprets the
    // quotes in the name a second time.
    run.start(scanner.executablePath(), scanner.arguments(target));
    QVERIFY(run.waitForFinished());
    QCOMPARE(readAllText(out), QStringLiteral("--scan\n%1\n--quiet\n").arg(target));
}

void TstOsServices::knownScannersFromPath()
{
    QTemporaryDir dir;
    writeScript(dir.path(), "clamscan", "exit 0");
    // Put back before the first check, because a failed check leaves the function at once and
    // later tests would run with the changed PATH.
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir.path()));
    // The flag limits the list to scanners found on the PATH, which holds just the fake clamscan
    // here. With false both known ones are listed.
    QtKnownAntivirusesManager available(true);
    QtKnownAntivirusesManager all(false);
    const QStringList availableUids = available.knownAntiviruses();
    const QStringList allUids = all.knownAntiviruses();
    qputenv("PATH", oldPath);

    QCOMPARE(availableUids, QStringList{"ClamAV"});
    // Compared as sets, since the order of the list is not part of the check.
    QCOMPARE(QSet<QString>(allUids.begin(), allUids.end()), (QSet<QString>{"ClamAV", "ClamAV Daemon"}));
    const auto clamscan = available.antivirus("ClamAV");
    QVERIFY(clamscan);
    QCOMPARE(clamscan->executablePath(), dir.filePath("clamscan"));
    QCOMPARE(clamscan->arguments("/d/a b"), (QStringList{"-r", "--no-summary", "/d/a b"}));
    QCOMPARE(all.antivirus("ClamAV Daemon")->arguments("/d/x"), (QStringList{"--fdpass", "--no-summary", "/d/x"}));
    // A known scanner that is not installed gives null here, just like an unknown name.
    QVERIFY(!available.antivirus("ClamAV Daemon"));
    QVERIFY(!available.antivirus("Norton"));
}

void TstOsServices::realClamscanFindsEicar()
{
    const QString clamscan = QStandardPaths::findExecutable("clamscan");
    if (clamscan.isEmpty())
        QSKIP("clamscan is not installed");
    // our own signature: the MD5 of the EICAR test string, no database download
    const QByteArray eicar = QByteArray("X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*");
    QTemporaryDir dir;
    const QByteArray md5 = QCryptographicHash::hash(eicar, QCryptographicHash::Md5).toHex();
    // One line of a ClamAV hash database: MD5, file size and signature name, separated by colons.
    writeFile(dir.filePath("db/test.hdb"), md5 + ':' + QByteArray::number(eicar.size()) + ":Eicar-Test-Signature\n");
    const QString infected = dir.filePath("dl/it's \"a\" folder");
    const QString clean = dir.filePath("dl/clean one");
    writeFile(infected + "/eicar.com", eicar);
    writeFile(clean + "/notes.txt", "nothing to see");

    QtKnownAntivirusesManager known(true);
    const auto scanner = known.antivirus("ClamAV");
    QVERIFY(scanner);
    // clamscan exits with 1 when it finds something and with 0 when it does not. The infected
    // folder has blanks and quotes in its name, so the path handling is checked with the real
    // program too.
    for (const auto& [folder, exitCode] : {std::pair{infected, 1}, std::pair{clean, 0}}) {
        // Makes the scanner load this one small database instead of the installed ones.
        QStringList args{"-d", dir.filePath("db/test.hdb")};
        args += scanner->arguments(folder);
        QProcess run;
        run.start(scanner->executablePath(), args);
        QVERIFY(run.waitForFinished(60000));
        QCOMPARE(run.exitCode(), exitCode);
    }
}

// Starts a QCoreApplication without a GUI, whose event loop the polling checks and queued calls
// need.
QTEST_GUILESS_MAIN(TstOsServices)
#include "tst_osservices.moc"
