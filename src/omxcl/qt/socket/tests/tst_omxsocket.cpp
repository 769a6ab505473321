/*
 * Tests the socket layer from address kinds and error codes up to servers, the reconnecting keeper
 * and the client that can also listen. Server tests use real local sockets inside a temporary
 * runtime folder and wait for events with time limits. Keeper tests use FakeSocket and fire the
 * reconnect slot by hand, so no real delay passes. The test with a second user needs root and is
 * skipped otherwise.
 */
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "fakesocket.h"
#include "qtabstractserverstate.h"
#include "qtadvancedclientsocket.h"
#include "qtlocalserver.h"
#include "qt/misc/qtlocalserverpath.h"
#include "qtlocalsocket.h"
#include "qtabstractsocketimpl.h"
#include "qtsocketconnectionkeeper.h"
#include "testrequiredtools.h"
#include <QTcpSocket>

// Qt Test runs the private slots in the order declared, calls init() before each test, and feeds a
// test from the slot of the same name ending in _data.
class TstOmxSocket : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void addressEmptiness_data();
    void addressEmptiness();
    void errorCodes_data();
    void errorCodes();
    void localServerHandsOutSameUserConnections();
    void localServerKeepsLiveOwnerAndReplacesDeadOne();
    void localServerRefusesOtherUsers();
    void secondUserIsRefusedAtTheSocket();
    void serverStateFollowsConnections();
    void keeperDefaultDelays();
    void keeperResetAfterLongConnection();
    void keeperDelaySettings();
    void keeperZeroMinimum();
    void keeperWaitsForProxyCredentials();
    void keeperEnableLeavesConnectionAlone();
    void advancedSocketReverseConnections();
    void wrappersRelayAndOutliveTheirSockets();

private:
    // One failure of the fake socket; returns the wait the keeper scheduled.
    int failOnce(FakeSocket& s, QtSocketConnectionKeeper& k);

    // One folder serves all tests, so each listening server uses a name of its own.
    QTemporaryDir m_runtime;
};

void TstOmxSocket::init()
{
    QVERIFY(m_runtime.isValid());
    // Access for the owner alone is what the XDG rules demand of a runtime folder.
    QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Relative server names now resolve into the temporary folder and cannot collide with the
    // sockets of the real session.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
}

void TstOmxSocket::addressEmptiness_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("filled");
    QTest::addColumn<bool>("empty");
    // Kind 4 lies one past HostName and reaches the default branch, so it is empty even with every
    // field filled.
    for (int t = 0; t <= 4; ++t) {
        QTest::addRow("kind %d filled", t) << t << true << (t == 4);
        QTest::addRow("kind %d blank", t) << t << false << true;
    }
}

void TstOmxSocket::addressEmptiness()
{
    QFETCH(int, type);
    QFETCH(bool, filled);
    QFETCH(bool, empty);
    QtSocketAddress a;
    // A default address has the HostAddress kind with a null address, hence empty.
    QVERIFY(a.isEmpty());
    a.m_type = type;
    // All the identifying fields are filled whatever the kind, so the result depends on the kind
    // alone.
    if (filled) {
        a.m_name = "n";
        a.m_descriptor = 7;
        a.m_address = QHostAddress::LocalHost;
        a.m_host = "h";
    }
    QCOMPARE(a.isEmpty(), empty);
}

void TstOmxSocket::errorCodes_data()
{
    QTest::addColumn<bool>("local");
    QTest::addColumn<int>("qtError");
    QTest::addColumn<int>("code");
    // TCP codes are the Qt value plus one: 0 gives 1 and 22 gives 23. Values outside that range,
    // such as -1 and 23, give 255.
    QTest::newRow("tcp refused") << false << 0 << 1;
    QTest::newRow("tcp proxy auth") << false << 12 << 13;
    QTest::newRow("tcp temporary") << false << 22 << 23;
    QTest::newRow("tcp unknown") << false << -1 << 255;
    QTest::newRow("tcp beyond") << false << 23 << 255;
    // Qt's local socket errors have gaps, which the codes close: 7 gives 8, but 10 gives 9 and 19
    // gives 10. The unused value 8 counts as unknown.
    QTest::newRow("local connection") << true << 7 << 8;
    QTest::newRow("local unsupported") << true << 10 << 9;
    QTest::newRow("local operation") << true << 19 << 10;
    QTest::newRow("local gap") << true << 8 << 255;
    QTest::newRow("local unknown") << true << -1 << 255;
}

void TstOmxSocket::errorCodes()
{
    QFETCH(bool, local);
    QFETCH(int, qtError);
    QFETCH(int, code);
    const AbstractError e = local ? QtLocalSocket::localSocketError(qtError, "why", "src,1")
                                  : QtAbstractSocket::socketError(qtError, "why", "src,1");
    QCOMPARE(e.code, code);
    QCOMPARE(QByteArray::fromStdString(e.category), local ? "QtLocalSocketError" : "QtAbstractSocketError");
    QCOMPARE(QByteArray::fromStdString(e.description), "why");
}

void TstOmxSocket::localServerHandsOutSameUserConnections()
{
    QtLocalServer server;
    const QString name = QtLocalServerPath::userScopedName("{a1}");
    // The user id is appended without a separator: user 1000 gets "{a1}1000".
    QCOMPARE(name, "{a1}" + QString::number(::getuid()));
    QVERIFY(server.listen(QtSocketAddress(name)));
    QCOMPARE(server.serverPort(), quint16(0));

    // The socket file sits in the runtime folder with user-only access.
    const QString path = QtLocalServerPath::resolve(name);
    QCOMPARE(QFileInfo(path).absolutePath(), m_runtime.path());
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask 077 covers all group and other permission bits; none may be set.
    QCOMPARE(st.st_mode & 077, 0u);

    QSignalSpy fromPending(&server, &QtAbstractServer::newConnectionGotFromPending);
    // An empty queue yields a null pointer and must not announce a connection.
    QVERIFY(!server.nextPendingConnection());
    QCOMPARE(fromPending.count(), 0);

    QtLocalSocket client; // owns its own QLocalSocket
    QSignalSpy connected(&client, &QtAbstractSocket::connectedStateChanged);
    QSignalSpy ready(&server, &QtAbstractServer::newConnection);
    // An address of the wrong kind must be ignored and leave the socket usable for the real
    // attempt that follows.
    client.connectToServer(QtSocketAddress(QHostAddress::LocalHost, 1), QIODevice::ReadWrite);
    QCOMPARE(client.state(), QtAbstractSocket::UnconnectedState);
    client.connectToServer(QtSocketAddress(name), QIODevice::ReadWrite);
    QVERIFY(ready.wait(2000));
    QVERIFY(server.hasPendingConnections());
    auto taken = server.nextPendingConnection();
    QVERIFY(taken);
    QVERIFY(taken->isConnected());
    QCOMPARE(fromPending.count(), 1);
    QCOMPARE(fromPending.at(0).at(0).value<QtAbstractSocket*>(), taken.get());
    // A local connect can finish before the server reports it. The signal may then have been
    // recorded already, and waiting for another would time out.
    QVERIFY(connected.count() == 1 || connected.wait(2000));
    QVERIFY(client.isConnected());

    taken->ioDevice()->write("ping");
    // Waits for all four bytes, since readAll would return whatever part had arrived.
    QTRY_VERIFY_WITH_TIMEOUT(client.ioDevice()->bytesAvailable() >= 4, 2000);
    QCOMPARE(client.ioDevice()->readAll(), "ping");
}

void TstOmxSocket::localServerKeepsLiveOwnerAndReplacesDeadOne()
{
    const QString name = "live";
    QtLocalServer first;
    QVERIFY(first.listen(QtSocketAddress(name)));
    QtLocalServer second;
    // The name belongs to a server that still answers, so it must not be taken over the way the
    // dead one is below.
    QVERIFY(!second.listen(QtSocketAddress(name)));
    QCOMPARE(second.serverError().code, 9);
    QVERIFY(first.isListening());

    // The leftover socket of a process that died without cleaning up.
    const QByteArray stale = QFile::encodeName(QtLocalServerPath::resolve("stale"));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    qstrcpy(addr.sun_path, stale.constData());
    // Closing a bound socket does not remove its file, which gives the same leftover as a crashed
    // process.
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ::close(fd);
    QVERIFY(QFileInfo::exists(QString::fromLocal8Bit(stale)));
    QtLocalServer third;
    QVERIFY(third.listen(QtSocketAddress("stale")));
}

void TstOmxSocket::localServerRefusesOtherUsers()
{
    QtLocalServer server;
    // Expecting the uid after the real one makes the test's own user a stranger, so no second
    // account is needed.
    server.setAllowedPeerUid(qint64(::getuid()) + 1);
    QVERIFY(server.listen(QtSocketAddress("guarded")));
    QSignalSpy ready(&server, &QtAbstractServer::newConnection);
    QLocalSocket client;
    client.connectToServer(QtLocalServerPath::resolve("guarded"));
    // The client does connect at first: the system completes the connection before the server can
    // look at the peer.
    QVERIFY(client.waitForConnected(2000));
    QTRY_COMPARE_WITH_TIMEOUT(client.state(), QLocalSocket::UnconnectedState, 2000);
    // Checked only after the client has seen the hang-up, when the server has already made its
    // decision.
    QCOMPARE(ready.count(), 0);
    QVERIFY(!server.hasPendingConnections());
}

namespace {

// A python3 that another user may run (a user's own PATH may lead into their home).
QString systemPython()
{
    return QStandardPaths::findExecutable(QStringLiteral("python3"),
                                          {QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
}

// A connect to the socket by another user, as that user's own process; its exit code.
int connectAsNobody(const QString& path, QByteArray* err)
{
    QProcess client;
    // Clearing the supplementary groups matters: otherwise the client could keep group access
    // inherited from root.
    client.start(QStringLiteral("setpriv"),
                 {QStringLiteral("--reuid"), QStringLiteral("nobody"), QStringLiteral("--regid"),
                  QStringLiteral("nogroup"), QStringLiteral("--clear-groups"), systemPython(),
                  QStringLiteral("-c"),
                  QStringLiteral("import socket,sys\ns=socket.socket(socket.AF_UNIX)\ns.connect(sys.argv[1])\n"
                                 "s.settimeout(2)\nsys.exit(0 if s.recv(1) != b'' else 3)"),
                  path});
    // Spins the event loop so the server under test can accept or refuse meanwhile.
    if (!QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, 10000))
        return -2;
    *err = client.readAllStandardError();
    // The script exits with 0 if a byte arrives and 3 if the connection closes without one; an
    // uncaught Python exception gives 1 and its name on stderr. A crash is reported as -1 and a
    // client still running after 10 seconds as -2.
    return client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
}

} // namespace

void TstOmxSocket::secondUserIsRefusedAtTheSocket()
{
    if (::geteuid() != 0)
        QSKIP("a second user's client needs root to start it (setpriv --reuid nobody)");
    TEST_REQUIRE(testMissingTools({QStringLiteral("setpriv"), QStringLiteral("python3")}));
    QTemporaryDir dir;
    // Others may pass the folder: what refuses them is the socket itself.
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0711) == 0);

    // The client does reach a socket left open to all, so a refusal below is the server's doing.
    QLocalServer open;
    open.setSocketOptions(QLocalServer::WorldAccessOption);
    QVERIFY(open.listen(dir.filePath(QStringLiteral("open"))));
    // The single byte is what lets the client exit with 0; a mere connect would not be enough.
    connect(&open, &QLocalServer::newConnection, &open, [&] { open.nextPendingConnection()->write("x"); });
    QByteArray err;
    QCOMPARE(connectAsNobody(dir.filePath(QStringLiteral("open")), &err), 0);

    QtLocalServer server;
    // An absolute path keeps the socket out of the runtime folder, whose own permissions would
    // stop the other user before the socket could.
    const QString path = dir.filePath(QStringLiteral("guarded"));
    QVERIFY(server.listen(QtSocketAddress(path)));
    QSignalSpy ready(&server, &QtAbstractServer::newConnection);
    const int code = connectAsNobody(path, &err);
    QVERIFY2(code != 0, err.constData());
    // PermissionError shows that the connect itself was denied. A server that accepted and then
    // hung up would not produce it.
    QVERIFY2(err.contains("PermissionError"), err.constData());
    QCOMPARE(ready.count(), 0);
    QVERIFY(!server.hasPendingConnections());
}

void TstOmxSocket::serverStateFollowsConnections()
{
    auto server = QSharedPointer<QtLocalServer>::create();
    QVERIFY(server->listen(QtSocketAddress("state")));
    QtAbstractServerState state(server);
    QSignalSpy changed(&state, &QtAbstractServerState::hasConnectionsChanged);
    QVERIFY(!state.hasConnections());

    QLocalSocket client;
    client.connectToServer(QtLocalServerPath::resolve("state"));
    QTRY_VERIFY_WITH_TIMEOUT(server->hasPendingConnections(), 2000);
    // Ready but not taken counts as well.
    QVERIFY(state.hasConnections());
    auto taken = server->nextPendingConnection();
    // Moving the connection from waiting to taken must leave no gap in which the state says there
    // is none.
    QVERIFY(state.hasConnections());
    client.disconnectFromServer();
    QTRY_VERIFY_WITH_TIMEOUT(!state.hasConnections(), 2000);
    // Taking it (pending -> live) and losing it; nothing in between.
    QCOMPARE(changed.count(), 2);

    // An error ends a taken socket's count even if it stays connected.
    QLocalSocket client2;
    client2.connectToServer(QtLocalServerPath::resolve("state"));
    QTRY_VERIFY_WITH_TIMEOUT(server->hasPendingConnections(), 2000);
    auto taken2 = server->nextPendingConnection();
    QVERIFY(state.hasConnections());
    // Resets the count so that the checks below see only what the error causes.
    changed.clear();
    // Emitted by hand, so the real connection stays open and the error alone must end the count.
    emit taken2->errorOccurred(AbstractError(1, "x", "y"));
    QVERIFY(!state.hasConnections());
    QCOMPARE(changed.count(), 1);
    // The later disconnect of a socket already written off must not be reported again.
    emit taken2->connectedStateChanged(false);
    QCOMPARE(changed.count(), 1);
}

int TstOmxSocket::failOnce(FakeSocket& s, QtSocketConnectionKeeper& k)
{
    // The socket must be connecting or connected here, because FakeSocket ignores a repeated state
    // and the keeper would see no loss.
    s.setFakeState(QtAbstractSocket::UnconnectedState);
    // The keeper listens through a queued connection, so its reaction runs only when events are
    // processed.
    QCoreApplication::processEvents();
    const int wait = k.scheduledDelayMs();
    // Firing the slot by hand replaces the wait and puts the fake socket back into
    // ConnectingState, ready for the next failure. The slot is private, so it is called by name.
    // With -1 nothing is scheduled and nothing is fired.
    if (wait > 0)
        QMetaObject::invokeMethod(&k, "onScheduledReconnect");
    return wait;
}

void TstOmxSocket::keeperDefaultDelays()
{
    auto s = QSharedPointer<FakeSocket>::create();
    QtSocketConnectionKeeper k(s);
    k.enable(true);
    QCOMPARE(s->connectCalls, 0); // no address yet
    k.setServerAddress(QtSocketAddress("srv"));
    // enable() could not connect without an address and setServerAddress does not try by itself,
    // so the first attempt has to be forced.
    k.forceConnect();
    QCOMPARE(s->connectCalls, 1);
    QCOMPARE(s->lastAddress.m_name, "srv");
    QList<int> waits;
    for (int i = 0; i < 6; ++i)
        waits << failOnce(*s, k);
    // The wait doubles from 300 to 2400; the next step, 4800, is cut to the maximum of 3000. Six
    // reconnections and the forced attempt make seven calls.
    QCOMPARE(waits, (QList<int> {300, 600, 1200, 2400, 3000, 3000}));
    QCOMPARE(s->connectCalls, 7);

    // Disabled: the next loss schedules nothing.
    k.enable(false);
    QCOMPARE(failOnce(*s, k), -1);
}

void TstOmxSocket::keeperResetAfterLongConnection()
{
    qint64 now = 1000;
    auto s = QSharedPointer<FakeSocket>::create();
    QtSocketConnectionKeeper k(s);
    k.setClock([&now] { return now; });
    k.setServerAddress(QtSocketAddress("srv"));
    k.enable(true);
    // The address is already set, so enable() has begun an attempt. The two failures use the waits
    // 300 and 600 and leave 1200 as the next.
    failOnce(*s, k);
    failOnce(*s, k);
    QCOMPARE(k.currentDelay(), 1200);

    struct Case { qint64 lasted; int wait; };
    // After 2999 ms the grown wait of 1200 is used and the next becomes 2400; after 3000 ms the
    // delay falls back to 300.
    for (const Case c : {Case {2999, 1200}, Case {3000, 300}}) {
        s->setFakeState(QtAbstractSocket::ConnectedState);
        // Lets the keeper note the start time. The slot reads the current state, so if both
        // changes were delivered together after the loss, it would never see the connection.
        QCoreApplication::processEvents();
        now += c.lasted;
        QCOMPARE(failOnce(*s, k), c.wait);
    }
}

void TstOmxSocket::keeperDelaySettings()
{
    auto s = QSharedPointer<FakeSocket>::create();
    QtSocketConnectionKeeper k(s);
    // A maximum below the minimum and a negative minimum are both rejected whole, leaving the
    // defaults in place.
    k.setReconnectDelays(5, 2);
    k.setReconnectDelays(-1, 10);
    QCOMPARE(k.minimumDelay(), 300);
    QCOMPARE(k.maximumDelay(), 3000);
    k.setReconnectDelays(0, 0);
    QCOMPARE(k.maximumDelay(), 1);
    QCOMPARE(k.currentDelay(), 1);

    // The current delay of 1 is clamped up to the new minimum of 1000.
    k.setReconnectDelays(1000, 60000);
    k.setServerAddress(QtSocketAddress("srv"));
    k.enable(true);
    QList<int> waits;
    for (int i = 0; i < 8; ++i)
        waits << failOnce(*s, k);
    // Doubling 32000 would give 64000, which is cut to 60000.
    QCOMPARE(waits, (QList<int> {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000}));
}

void TstOmxSocket::keeperZeroMinimum()
{
    for (const int maximum : {50000, 15}) {
        auto s = QSharedPointer<FakeSocket>::create();
        QtSocketConnectionKeeper k(s);
        k.setReconnectDelays(0, maximum);
        k.setServerAddress(QtSocketAddress("srv"));
        // Also resets the current delay to 0; setReconnectDelays only clamped it, leaving 300 for
        // the maximum of 50000 and 15 for the other.
        k.enable(true);
        // Changes nothing here, since enable() has already put the socket into ConnectingState.
        k.forceConnect();
        const int before = s->connectCalls;
        // The first reconnection is immediate.
        QCOMPARE(failOnce(*s, k), -1);
        // The attempt ran inside failOnce without the timer, which is why the reported wait was
        // -1.
        QCOMPARE(s->connectCalls, before + 1);
        if (maximum == 50000) {
            QList<int> waits;
            for (int i = 0; i < 3; ++i)
                waits << failOnce(*s, k);
            // A tenth of 50000 is 5000, capped at 1000, and doubling goes on from there.
            QCOMPARE(waits, (QList<int> {1000, 2000, 4000}));
        } else {
            // A tenth of 15 is 1 in whole numbers, the smallest wait allowed after the immediate
            // attempt.
            QCOMPARE(failOnce(*s, k), 1);
        }
    }
}

void TstOmxSocket::keeperWaitsForProxyCredentials()
{
    auto s = QSharedPointer<FakeSocket>::create();
    QtSocketConnectionKeeper k(s);
    k.setServerAddress(QtSocketAddress("srv"));
    k.enable(true);
    // Set before the loss, because the keeper reads lastError while it handles the change.
    s->error = AbstractError(13, "QtAbstractSocketError", "x");
    QCOMPARE(failOnce(*s, k), -1);
    // The error is still set, which onGotProxyAuth requires. The delay has not grown while
    // waiting, so the minimum of 300 applies.
    k.onGotProxyAuth();
    QCOMPARE(k.scheduledDelayMs(), 300);
}

void TstOmxSocket::keeperEnableLeavesConnectionAlone()
{
    auto s = QSharedPointer<FakeSocket>::create();
    // Connected before the keeper exists, so it has to ask the socket for its state instead of
    // relying on a signal.
    s->setFakeState(QtAbstractSocket::ConnectedState);
    QtSocketConnectionKeeper k(s);
    k.setServerAddress(QtSocketAddress("srv"));
    k.enable(true);
    QCOMPARE(s->connectCalls, 0);
    k.enable(false);
    QVERIFY(s->isConnected());
}

void TstOmxSocket::advancedSocketReverseConnections()
{
    // Without a server of its own the socket cannot listen, and the failed call must leave the
    // mode as it was.
    QtAdvancedClientSocket noServer(QtAdvancedClientSocket::SocketPtr(new FakeSocket), {});
    QVERIFY(!noServer.listen(QtSocketAddress("r0")));
    QCOMPARE(noServer.mode(), QtAdvancedClientSocket::DirectConnection);

    QtAdvancedClientSocket adv(QtAdvancedClientSocket::SocketPtr(new FakeSocket),
                               QtAdvancedClientSocket::ServerPtr(new QtLocalServer));
    QSignalSpy modes(&adv, &QtAdvancedClientSocket::modeChanged);
    QSignalSpy devices(&adv, &QtAbstractSocket::ioDeviceChanged);
    QSignalSpy connected(&adv, &QtAbstractSocket::connectedStateChanged);
    QVERIFY(adv.listen(QtSocketAddress("r1")));
    // Listening again on the same address succeeds without announcing a second mode change.
    QVERIFY(adv.listen(QtSocketAddress("r1")));
    QCOMPARE(adv.mode(), QtAdvancedClientSocket::ReverseConnection);
    QCOMPARE(modes.count(), 1);

    QLocalSocket peer1, peer2;
    peer1.connectToServer(QtLocalServerPath::resolve("r1"));
    QTRY_VERIFY_WITH_TIMEOUT(adv.isConnected(), 2000);
    QVERIFY(adv.ioDevice());
    QCOMPARE(connected.count(), 1);
    QIODevice* first = adv.ioDevice();
    peer2.connectToServer(QtLocalServerPath::resolve("r1"));
    // While one reverse connection is in use, a further peer is turned away and the device in use
    // stays the same.
    QTRY_COMPARE_WITH_TIMEOUT(peer2.state(), QLocalSocket::UnconnectedState, 2000);
    QCOMPARE(adv.ioDevice(), first);

    // Back to direct: the own server closes and the reverse socket goes.
    devices.clear();
    adv.connectToServer(QtSocketAddress("direct"), QIODevice::ReadWrite);
    QCOMPARE(adv.mode(), QtAdvancedClientSocket::DirectConnection);
    // The switch is announced as a single device change, not as one for losing the old device and
    // another for the new.
    QCOMPARE(devices.count(), 1);
    QCOMPARE(modes.count(), 2);
    QCOMPARE(adv.serverPort(), quint16(0));
    QTRY_COMPARE_WITH_TIMEOUT(peer1.state(), QLocalSocket::UnconnectedState, 2000);
}

void TstOmxSocket::wrappersRelayAndOutliveTheirSockets()
{
    auto tcp = QtDeleteLater::share<QAbstractSocket>(new QTcpSocket);
    QtAbstractSocketImpl impl(tcp);
    QSignalSpy connected(&impl, &QtAbstractSocket::connectedStateChanged);
    QSignalSpy states(&impl, &QtAbstractSocket::stateChanged);
    // A local name is no target for the TCP wrapper, so the call must not touch the socket.
    impl.connectToServer(QtSocketAddress(QString("local")), QIODevice::ReadWrite);
    QCOMPARE(states.count(), 0);
    // Every Qt signal is relayed, without comparing with the previous value.
    emit tcp->disconnected();
    // The socket was never connected and the signals are emitted by hand; the second one shows
    // that repeats are passed on too.
    emit tcp->disconnected();
    QCOMPARE(connected.count(), 2);

    QtLocalSocket local;
    QSignalSpy localStates(&local, &QtAbstractSocket::stateChanged);
    local.connectToServer(QtSocketAddress("localhost", 80, {}), QIODevice::ReadWrite);
    QCOMPARE(localStates.count(), 0);
    // From here the wrapper has to manage without its socket: connecting and aborting do nothing,
    // the state reads as unconnected and the error code as 0.
    delete local.ioDevice(); // the Qt socket goes first
    QVERIFY(!local.ioDevice());
    local.connectToServer(QtSocketAddress("x"), QIODevice::ReadWrite);
    local.abort();
    QCOMPARE(local.state(), QtAbstractSocket::UnconnectedState);
    QCOMPARE(local.lastError().code, 0);
}

// The moc output is included below because the Q_OBJECT class is declared in a source file and not
// in a header.
QTEST_MAIN(TstOmxSocket)
#include "tst_omxsocket.moc"
