/*
 * Runs the sleep-prevention and shutdown classes against a fake logind on the session bus, so the
 * calls under test do not go to the system's own login service. A test sets up the fake's answers,
 * passes the session bus and a timeout to the class under test, and then waits with QTRY macros,
 * because replies arrive through the event loop. Pipes take the place of real inhibitor locks and
 * show when a descriptor has been closed. Where only the behaviour of the front classes matters,
 * recording backends are used instead of the bus.
 */
#include <QtTest>

#include <QDBusUnixFileDescriptor>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "os/power/linuxoscomputershutdown.h"
#include "os/power/logindsleepinhibitor.h"
#include "os/power/qtosautomaticsleepprevent.h"
#include "os/power/qtoscomputershutdown.h"
#include "recordingpowerbackends.h"
#include "testdbusservice.h"
#include "testlogcapture.h"
#include "testrequiredtools.h"

namespace {

const QString LoginService = QStringLiteral("org.freedesktop.login1");
const QString LoginPath = QStringLiteral("/org/freedesktop/login1");
const QString LoginManager = QStringLiteral("org.freedesktop.login1.Manager");

// True once every writer of the pipe has closed its end.
bool pipeWriterClosed(int readFd)
{
    // POLLHUP is reported without being asked for, so requesting POLLIN is enough.
    pollfd p{readFd, POLLIN, 0};
    // The zero timeout makes this a snapshot that callers repeat. With a writer still open and
    // nothing written, poll returns 0 and the answer is false; a poll error also counts as not
    // closed.
    if (::poll(&p, 1, 0) <= 0)
        return false;
    char c;
    return (p.revents & POLLHUP) || ::read(readFd, &c, 1) == 0;
}

// A fake logind that hands out the write end of a pipe for each Inhibit and
// keeps the read end, so the test sees when the caller closes its copy.
class FakeLogind
{
public:
    FakeLogind() : service(LoginService, LoginPath)
    {
        // The handler captures this, so a FakeLogind has to stay where it was built for as long as
        // calls can arrive.
        service.setAnswer(LoginManager, QStringLiteral("Inhibit"), [this](const QDBusMessage& call) {
            int fds[2];
            // Close-on-exec keeps child processes from inheriting a write end, which would hold
            // the pipe open after the caller has let go.
            if (::pipe2(fds, O_CLOEXEC) != 0)
                return call.createErrorReply(QStringLiteral("org.test.Failed"), QStringLiteral("pipe"));
            // Grows by one for each Inhibit that gets a pipe, so tests also use its size to see
            // that a request was answered.
            readEnds.append(fds[0]);
            // QDBusUnixFileDescriptor duplicates the descriptor it is given, so the original has
            // to be closed here. Left open, it would keep the pipe from ever showing a hang-up.
            const QDBusUnixFileDescriptor handed(fds[1]);
            ::close(fds[1]);
            return call.createReply(QVariant::fromValue(handed));
        });
        for (const char* member : {"PowerOff", "Suspend", "Hibernate"})
            service.setReply(LoginManager, QLatin1String(member), {});
    }
    ~FakeLogind()
    {
        for (int fd : std::as_const(readEnds))
            ::close(fd);
    }

    TestDBusService service;
    QList<int> readEnds;
};

}

class TestPower : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Qt Test calls init before every test function, so the need for a session bus is checked
        // each time.
        TEST_REQUIRE(testMissingSessionBus());
    }

    void inhibitHeldWhileOnAndClosedWhenOff()
    {
        FakeLogind logind;
        QVERIFY(logind.service.isRegistered());
        auto inhibitor = QSharedPointer<LogindSleepInhibitor>::create(QDBusConnection::sessionBus(), 2000);
        QtOsAutomaticSleepPrevent prevent(QStringLiteral("Veltrane"), inhibitor);

        prevent.setPrevent(true, QStringLiteral("Downloads are running"));
        // Switching on twice must not ask for a second lock; the call count below stays at 1.
        prevent.setPrevent(true, QStringLiteral("Downloads are running"));
        // The descriptor comes with the asynchronous reply, so the lock is not held as soon as
        // setPrevent returns.
        QTRY_VERIFY(inhibitor->isHeld());
        const auto calls = logind.service.calls(QStringLiteral("Inhibit"));
        QCOMPARE(calls.size(), 1);
        // Inhibit takes what to inhibit, who asks, why, and the mode. Mode "block" holds sleep off
        // until the descriptor is closed, while "delay" would only postpone it briefly.
        QCOMPARE(calls[0].arguments,
                 (QVariantList{QStringLiteral("sleep:idle"), QStringLiteral("Veltrane"),
                               QStringLiteral("Downloads are running"), QStringLiteral("block")}));
        QCOMPARE(logind.readEnds.size(), 1);
        QVERIFY(!pipeWriterClosed(logind.readEnds[0]));

        prevent.setPrevent(false, QString());
        QVERIFY(!inhibitor->isHeld());
        // The reply that carried the descriptor holds a copy of its own until
        // the bus connection's thread lets the message go.
        QTRY_VERIFY(pipeWriterClosed(logind.readEnds[0]));
        // Switching off means closing the descriptor, so no further Inhibit call goes out.
        QCOMPARE(logind.service.calls(QStringLiteral("Inhibit")).size(), 1);
    }

    void offBeforeTheAnswerDropsTheDescriptor()
    {
        FakeLogind logind;
        auto inhibitor = QSharedPointer<LogindSleepInhibitor>::create(QDBusConnection::sessionBus(), 2000);
        QtOsAutomaticSleepPrevent prevent(QStringLiteral("Veltrane"), inhibitor);
        // Both switches run without returning to the event loop, so the off arrives before the
        // reply can be handled. The late reply still carries a descriptor, and keeping it would
        // leave a lock that nobody releases.
        prevent.setPrevent(true, QStringLiteral("r"));
        prevent.setPrevent(false, QStringLiteral("r"));
        // Waits until the request has been answered; without that there would be no pipe to check.
        QTRY_COMPARE(logind.readEnds.size(), 1);
        QTRY_VERIFY(pipeWriterClosed(logind.readEnds[0]));
        QVERIFY(!inhibitor->isHeld());
    }

    void missingLogindIsLoggedOnceAndDoesNotBlock()
    {
        TestLogCapture log;
        auto inhibitor = QSharedPointer<LogindSleepInhibitor>::create(QDBusConnection::sessionBus(), 500);
        QtOsAutomaticSleepPrevent prevent(QStringLiteral("Veltrane"), inhibitor);
        QElapsedTimer timer;
        timer.start();
        prevent.setPrevent(true, QStringLiteral("r"));
        // No fake service is started in this test. The limit of 200 ms lies below the reply
        // timeout of 500 ms, so a call that sat out the timeout would fail here.
        QVERIFY(timer.elapsed() < 200);
        QTRY_VERIFY(log.text().contains(QStringLiteral("[LogindSleepInhibitor]: sleep prevention unavailable")));
        prevent.setPrevent(false, QString());
        prevent.setPrevent(true, QStringLiteral("r"));
        // Gives a second message time to appear, so that the count of 1 means something.
        QTest::qWait(100);
        QCOMPARE(log.text().count(QStringLiteral("sleep prevention unavailable")), 1);
        // isPrevented tells what was asked for, not whether a lock was obtained.
        QVERIFY(prevent.isPrevented());
    }

    void wrongReplyTypeIsIgnored()
    {
        TestDBusService logind(LoginService, LoginPath);
        logind.setReply(LoginManager, QStringLiteral("Inhibit"), {QStringLiteral("not a descriptor")});
        LogindSleepInhibitor inhibitor(QDBusConnection::sessionBus(), 2000);
        inhibitor.acquire(QStringLiteral("Veltrane"), QStringLiteral("r"));
        QTRY_COMPARE(logind.calls(QStringLiteral("Inhibit")).size(), 1);
        // Seeing the call does not mean its reply has been handled. Without this wait isHeld could
        // be false merely because the answer was still on its way.
        QTest::qWait(50);
        QVERIFY(!inhibitor.isHeld());
    }

    void shutdownKinds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("member");
        QTest::newRow("shutdown") << 0 << QStringLiteral("PowerOff");
        QTest::newRow("suspend") << 1 << QStringLiteral("Suspend");
        QTest::newRow("hibernate") << 2 << QStringLiteral("Hibernate");
    }

    void shutdownKinds()
    {
        QFETCH(int, kind);
        QFETCH(QString, member);
        FakeLogind logind;
        QtOsComputerShutdown shutdown(new LinuxOsComputerShutdown(QDBusConnection::sessionBus(), 2000));
        // The row's number is cast to the enum, which ties the numeric values to the calls: 0 to
        // PowerOff, 1 to Suspend and 2 to Hibernate.
        shutdown.perform(static_cast<OmxQt::ComputerShutdownType>(kind));
        QTRY_COMPARE(logind.service.calls().size(), 1);
        QCOMPARE(logind.service.calls()[0].member, member);
        // The argument is logind's interactive flag; false means that the user is not to be asked
        // for authorisation.
        QCOMPARE(logind.service.calls()[0].arguments, QVariantList{false});
    }

    void performFromAnotherThreadIsQueued()
    {
        FakeLogind logind;
        QtOsComputerShutdown shutdown(new LinuxOsComputerShutdown(QDBusConnection::sessionBus(), 2000));
        QThread* worker = QThread::create([&shutdown] { shutdown.perform(OmxQt::SuspendComputer); });
        worker->start();
        // The lambda uses shutdown by reference, so the worker has to be finished before the test
        // goes on and deletes it. The call itself may reach the bus later, once QTRY_COMPARE runs
        // the event loop of this thread.
        QVERIFY(worker->wait(5000));
        delete worker;
        QTRY_COMPARE(logind.service.calls().size(), 1);
        QCOMPARE(logind.service.calls()[0].member, QStringLiteral("Suspend"));

        QList<int> kinds;
        QList<QThread*> threads;
        QtOsComputerShutdown recorded(new RecordingComputerShutdown(&kinds, &threads));
        worker = QThread::create([&recorded] {
            recorded.perform(OmxQt::HibernateComputer);
            recorded.perform(static_cast<OmxQt::ComputerShutdownType>(3));
        });
        worker->start();
        QVERIFY(worker->wait(5000));
        delete worker;
        // Two calls came from the worker, but only hibernate, 2, may reach the backend; the
        // unknown kind 3 is dropped. The recorded thread must be the test's own, not the worker's.
        QTRY_COMPARE(kinds, QList<int>{2});
        QCOMPARE(threads, QList<QThread*>{QThread::currentThread()});
        // 3 fits the type but names no kind (a value outside its range would be undefined).
        recorded.perform(static_cast<OmxQt::ComputerShutdownType>(3));
        QCOMPARE(kinds, QList<int>{2});
    }

    // Only a plain "yes" counts: our calls are never interactive. A logind that
    // does not answer leaves the kind out.
    void availableKindsAreWhatLogindSays()
    {
        TestDBusService logind(LoginService, LoginPath);
        logind.setReply(LoginManager, QStringLiteral("CanPowerOff"), {QStringLiteral("yes")});
        logind.setReply(LoginManager, QStringLiteral("CanSuspend"), {QStringLiteral("challenge")});
        logind.setReply(LoginManager, QStringLiteral("CanHibernate"), {QStringLiteral("yes")});
        QtOsComputerShutdown shutdown(new LinuxOsComputerShutdown(QDBusConnection::sessionBus(), 2000));
        QSignalSpy changed(&shutdown, &QtOsComputerShutdown::availableKindsChanged);
        // No kind is offered until logind has been asked.
        QVERIFY(shutdown.availableKinds().isEmpty());
        shutdown.checkAvailableKinds();
        QTRY_COMPARE(changed.size(), 1);
        // Kinds 0 and 2 were answered with "yes". Kind 1 was answered with "challenge", which
        // means that authorisation would be needed, so it is left out.
        QCOMPARE(shutdown.availableKinds(), (QList<int>{0, 2}));

        // Power off now says "no", suspend still says "challenge" and hibernate fails, so the list
        // goes from {0, 2} to empty and one more signal is due.
        logind.setReply(LoginManager, QStringLiteral("CanPowerOff"), {QStringLiteral("no")});
        logind.setError(LoginManager, QStringLiteral("CanHibernate"), QStringLiteral("org.test.Failed"), QStringLiteral("x"));
        shutdown.checkAvailableKinds();
        QTRY_COMPARE(changed.size(), 2);
        QVERIFY(shutdown.availableKinds().isEmpty());
        // The same answer again is no change.
        shutdown.checkAvailableKinds();
        // There is no signal to wait for here, so a fixed wait gives an unwanted one the chance to
        // show up.
        QTest::qWait(200);
        QCOMPARE(changed.size(), 2);
    }

    void refusedPowerOffIsLogged()
    {
        TestLogCapture log;
        TestDBusService logind(LoginService, LoginPath);
        logind.setError(LoginManager, QStringLiteral("PowerOff"), QStringLiteral("org.freedesktop.login1.BlockedByInhibitor"),
                        QStringLiteral("blocked by another program"));
        QtOsComputerShutdown shutdown(new LinuxOsComputerShutdown(QDBusConnection::sessionBus(), 2000));
        shutdown.perform(OmxQt::ShutdownComputer);
        // The refusal comes back as an asynchronous error reply, and the log line has to name both
        // the call and the D-Bus error.
        QTRY_VERIFY(log.text().contains(QStringLiteral(
            "[LinuxOsComputerShutdown]: PowerOff refused: org.freedesktop.login1.BlockedByInhibitor")));
    }

    void recordingInhibitorSeesOneAcquirePerSwitch()
    {
        auto inhibitor = QSharedPointer<RecordingSleepInhibitor>::create();
        {
            // The block ends while prevention is still on, so destroying the object has to release
            // the lock.
            QtOsAutomaticSleepPrevent prevent(QStringLiteral("Veltrane"), inhibitor);
            prevent.setPrevent(true, QStringLiteral("a"));
            prevent.setPrevent(true, QStringLiteral("b"));
            prevent.setPrevent(false, QStringLiteral("c"));
            prevent.setPrevent(false, QStringLiteral("d"));
            prevent.setPrevent(true, QStringLiteral("e"));
        }
        // Reasons b and d leave no trace, since those calls do not change the state; a new reason
        // alone does not take the lock again. The last release comes from the end of the block.
        QCOMPARE(inhibitor->calls, (QStringList{QStringLiteral("acquire:Veltrane:a"), QStringLiteral("release"),
                                                QStringLiteral("acquire:Veltrane:e"), QStringLiteral("release")}));
    }
};

QTEST_GUILESS_MAIN(TestPower)
#include "tst_power.moc"
