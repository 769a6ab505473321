/*
 * Tests what drives a connection over time: keep-alives, the server's bookkeeping of connections,
 * and the rules for launching a server automatically. Most timing is simulated: a test owns a
 * variable named now, hands the object a clock that reads it, moves it forward and then calls the
 * timer or state handler directly. The connection bookkeeping test is the exception, as it uses
 * real local sockets and waits for the event loop.
 */
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "fakelink.h"
#include "qtabstractlxipcclienthelper.h"
#include "qtautomaticserverlauncher.h"
#include "qtlocalserver.h"
#include "qt/misc/qtlocalserverpath.h"
#include "qtlxipcconnectionkeepalive.h"
#include "recordingpart.h"
#include "testlxipcserver.h"

namespace {
// Counts launch requests and starts nothing. A test decides when a launch ends and how by calling
// finish, where code 0 stands for success.
class FakeLauncher : public QtAbstractServerLauncher
{
    Q_OBJECT
public:
    void launchServer() override { ++launches; }
    void finish(int code) { emit launchServerFinished(AbstractError(code, code ? "GenericError" : "", "")); }
    int launches = 0;
};

// Only there to construct a QtPasswordCheck, as no client in these tests sends a password.
class AnyPasswordKeeper : public QtAbstractPasswordKeeper
{
public:
    QString password() const override { return "pw"; }
    void setPassword(QString) override {}
};
}

class TstLxIpcDrivers : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void keepAliveWithSilentPeer();
    void keepAliveWithLivelyPeer();
    void serverForgetsClosedConnections();
    void clientHelperLaunchesOnlyWhenNeeded();
    void launcherTiming_data();
    void launcherTiming();
    void launcherIgnoresForeignOutcomes();

private:
    QTemporaryDir m_runtime;
};

// Qt Test runs this before each test function, so local server paths are resolved with the
// temporary directory as the runtime directory. Access is limited to the owner, as is required of
// XDG_RUNTIME_DIR.
void TstLxIpcDrivers::init()
{
    QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
}

void TstLxIpcDrivers::keepAliveWithSilentPeer()
{
    // This clock counts milliseconds, while the loop variable below counts seconds.
    qint64 now = 0;
    auto socket = QSharedPointer<FakeLinkSocket>::create();
    auto ipc = QSharedPointer<QtAbstractSocketLxIpc>::create(socket, QSharedPointer<RecordingPart>::create(), 1, true);
    QtLxIpcConnectionKeepAlive keepAlive(ipc);
    keepAlive.setClock([&now] { return now; });
    socket->setConnected(true);
    // Discards what connecting wrote, so that the first tick is compared with the keep-alive byte
    // alone.
    socket->device.takeWritten();
    QVERIFY(keepAlive.isTicking());

    QList<int> sentAt;
    int notRespondingFrom = -1;
    // Sixty ticks, 20 s apart. At one send per 60 s, a sender without a cap would send 20 times in
    // this span (20, 80, up to 1160), so a count of 12 shows that it gave up.
    for (int t = 20; t <= 1200; t += 20) {
        now = qint64(t) * 1000;
        keepAlive.onTimer();
        // Taking the bytes on each tick also empties the buffer, so one send is not counted twice.
        // 0x40 is the CBOR empty byte string.
        if (socket->device.takeWritten() == QByteArray::fromHex("40"))
            sentAt << t;
        if (notRespondingFrom < 0 && keepAlive.notResponding()->isSwitchedOn())
            notRespondingFrom = t;
    }
    // The keep-alive sent at 20 s is still unanswered at the next tick, 40 s.
    QCOMPARE(notRespondingFrom, 40);
    // One keep-alive, then at most eleven more while nobody answers.
    QCOMPARE(sentAt.size(), 12);
    QCOMPARE(sentAt.mid(0, 3), (QList<int> {20, 80, 140}));

    // An answer switches it off at once; a reconnection changes nothing by itself.
    ipc->onReceived(QByteArray());
    QVERIFY(!keepAlive.notResponding()->isSwitchedOn());
    // Switched on by hand, so that the check after the reconnection would notice if connecting
    // cleared it.
    keepAlive.notResponding()->setSwitchedOn(true);
    socket->setConnected(false);
    QVERIFY(!keepAlive.isTicking());
    socket->setConnected(true);
    QVERIFY(keepAlive.notResponding()->isSwitchedOn());
    // Sending is resumed after the answer: the next tick sends again.
    now += 20000;
    socket->device.takeWritten();
    keepAlive.onTimer();
    QCOMPARE(socket->device.takeWritten(), QByteArray::fromHex("40"));
}

void TstLxIpcDrivers::keepAliveWithLivelyPeer()
{
    qint64 now = 0;
    auto socket = QSharedPointer<FakeLinkSocket>::create();
    auto ipc = QSharedPointer<QtAbstractSocketLxIpc>::create(socket, QSharedPointer<RecordingPart>::create(), 1, true);
    QtLxIpcConnectionKeepAlive keepAlive(ipc);
    keepAlive.setClock([&now] { return now; });
    socket->setConnected(true);
    for (int t = 20; t <= 600; t += 20) {
        now = qint64(t) * 1000;
        // Answers come at 20, 80 and so on up to 560 s, two ticks without one between them. That
        // gap must not count as silence.
        if ((t - 20) % 60 == 0)
            ipc->onReceived(QByteArray()); // the peer's own keep-alives: at its first tick, then every 60 s
        keepAlive.onTimer();
        QVERIFY2(!keepAlive.notResponding()->isSwitchedOn(), qPrintable(QString::number(t)));
    }
    // Ordinary messages do not count as keep-alives.
    for (int t = 620; t <= 760; t += 20) {
        now = qint64(t) * 1000;
        // The last keep-alive came at 560 s, so by 760 s the peer has been silent for 200 s in
        // this sense, although a message arrives before every tick.
        ipc->onReceived(QtAbstractSocketLxIpc::encode({{"name", "x"}}, true));
        keepAlive.onTimer();
    }
    QVERIFY(keepAlive.notResponding()->isSwitchedOn());
}

void TstLxIpcDrivers::serverForgetsClosedConnections()
{
    auto local = QSharedPointer<QtLocalServer>::create();
    QVERIFY(local->listen(QtSocketAddress("drivers")));
    TestLxIpcServer server(local, false,
                           QSharedPointer<QtPasswordCheck>::create(QSharedPointer<AnyPasswordKeeper>::create()));
    QSignalSpy allClosed(&server, &QtAbstractServerLxIpc::allConnectionsClosed);
    QLocalSocket a, b, c;
    // Plain sockets know nothing of the server's naming, so the path must be resolved here the way
    // the server does it.
    for (QLocalSocket* s : {&a, &b})
        s->connectToServer(QtLocalServerPath::resolve("drivers"));
    QTRY_COMPARE_WITH_TIMEOUT(server.connections().size(), 2, 2000);
    a.disconnectFromServer();
    QTRY_COMPARE_WITH_TIMEOUT(server.closed.size(), 1, 2000);
    // One of two connections is still open, and the signal is meant for the last one to go.
    QCOMPARE(allClosed.count(), 0);
    b.disconnectFromServer();
    QTRY_COMPARE_WITH_TIMEOUT(allClosed.count(), 1, 2000);

    c.connectToServer(QtLocalServerPath::resolve("drivers"));
    QTRY_VERIFY_WITH_TIMEOUT(server.hasConnections(), 2000);
    server.closeAllConnections(true);
    QVERIFY(server.hasConnections()); // they leave through the queued notification
    QTRY_VERIFY_WITH_TIMEOUT(!server.hasConnections(), 2000);
    // The signal comes once each time the server becomes empty: first after a and b, now after c.
    QCOMPARE(allClosed.count(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(c.state(), QLocalSocket::UnconnectedState, 2000);
}

void TstLxIpcDrivers::clientHelperLaunchesOnlyWhenNeeded()
{
    auto socket = QSharedPointer<FakeLinkSocket>::create();
    auto keeper = QSharedPointer<QtSocketConnectionKeeper>::create(socket);
    keeper->setServerAddress(QtSocketAddress("srv"));
    auto launcher = QSharedPointer<FakeLauncher>::create();
    auto root = QSharedPointer<RecordingPart>::create();
    QtAbstractLxIpcClientHelper helper(socket, keeper, launcher, root);

    // Enabling tries to connect but launches nothing. The launch comes once a part says that it
    // needs a server.
    helper.enable(true);
    QCOMPARE(socket->connectCalls, 1);
    QCOMPARE(launcher->launches, 0);
    root->setRequiringServer(true);
    QCOMPARE(launcher->launches, 1);

    // A successful start while disconnected: connect at once, without waiting.
    launcher->finish(0);
    QCOMPARE(socket->connectCalls, 2);

    helper.enable(false);
    QVERIFY(!helper.automaticLauncher()->isEnabled());
    QVERIFY(!keeper->isEnabled());
}

void TstLxIpcDrivers::launcherTiming_data()
{
    // For the clock values, -1 means that the event does not happen in that row.
    QTest::addColumn<int>("connectAt");
    QTest::addColumn<int>("disconnectAt");
    QTest::addColumn<int>("failAt");
    QTest::addColumn<int>("wait"); // ms before the next launch; 0 = at once
    // The rows fit a spacing of 180 s between launches: a loss at 100 s leaves 180 - 100 = 80 s, a
    // failure at 30 s leaves 150 s. A connection that lasted 20 s, or a loss after 200 s, allows a
    // launch at once.
    QTest::newRow("lost after 100 s, lasted 10 s") << 90 << 100 << -1 << 80000;
    QTest::newRow("lost after 100 s, lasted 20 s") << 80 << 100 << -1 << 0;
    QTest::newRow("lost after 200 s") << 190 << 200 << -1 << 0;
    QTest::newRow("failed after 30 s") << -1 << -1 << 30 << 150000;
}

void TstLxIpcDrivers::launcherTiming()
{
    QFETCH(int, connectAt);
    QFETCH(int, disconnectAt);
    QFETCH(int, failAt);
    QFETCH(int, wait);
    // Unlike the keep-alive clock, this one counts seconds, while the scheduled wait is in
    // milliseconds.
    qint64 now = 1000;
    auto launcher = QSharedPointer<FakeLauncher>::create();
    QtAutomaticServerLauncher automatic(launcher);
    automatic.setClock([&now] { return now; });
    automatic.enable(true);
    QCOMPARE(launcher->launches, 1);
    if (failAt >= 0) {
        now = 1000 + failAt;
        launcher->finish(1);
    } else {
        launcher->finish(0);
        now = 1000 + connectAt;
        automatic.onConnectedStateChanged(true);
        now = 1000 + disconnectAt;
        automatic.onConnectedStateChanged(false);
    }
    QCOMPARE(launcher->launches, wait == 0 ? 2 : 1);
    // -1 means that no launch is scheduled.
    QCOMPARE(automatic.scheduledLaunchMs(), wait == 0 ? -1 : wait);
    if (wait == 0)
        return;
    // The wait ends in a launch; a connection made meanwhile would have stopped it.
    QMetaObject::invokeMethod(&automatic, "onTimeToLaunch");
    QCOMPARE(launcher->launches, 2);
    // The clock has not moved since the launch just made, so this failure has to schedule another
    // wait. The connection that follows must cancel it.
    launcher->finish(1);
    QVERIFY(automatic.scheduledLaunchMs() > 0);
    automatic.onConnectedStateChanged(true);
    QCOMPARE(automatic.scheduledLaunchMs(), -1);
}

void TstLxIpcDrivers::launcherIgnoresForeignOutcomes()
{
    qint64 now = 1000;
    auto launcher = QSharedPointer<FakeLauncher>::create();
    QtAutomaticServerLauncher automatic(launcher);
    automatic.setClock([&now] { return now; });
    QSignalSpy finished(&automatic, &QtAutomaticServerLauncher::launchServerFinished);
    // The launcher is shared, and this outcome belongs to a launch that the automatic launcher did
    // not ask for. It must not be passed on.
    launcher->finish(0);
    QCOMPARE(finished.count(), 0);

    // Switching on again launches at once, even right after a launch.
    automatic.enable(true);
    launcher->finish(0);
    QCOMPARE(finished.count(), 1);
    // Five seconds is far below the spacing tested in launcherTiming, so the second launch shows
    // that enabling starts afresh.
    now += 5;
    automatic.enable(false);
    automatic.enable(true);
    QCOMPARE(launcher->launches, 2);
}

QTEST_MAIN(TstLxIpcDrivers)
#include "tst_lxipcdrivers.moc"
