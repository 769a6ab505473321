/*
 * Runs the whole stack over real local and TLS sockets, with the server in the test process. Two
 * tests start a separate peer program and read its printed report; the others act as the client
 * themselves, as a silent, mute or distrusting peer. Timeouts of 20 s and more are simulated
 * through injected clocks, while password delays run in real time with a short step. The TLS tests
 * depend on initTestCase, which creates the certificate and key that makeTlsServer hands to its
 * sockets.
 */
#include <QProcess>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "qtabstractserverstate.h"
#include "qtlocalserver.h"
#include "qt/misc/qtlocalserverpath.h"
#include "qtsslserver.h"
#include "qtsslsocket.h"
#include "testlxipcserver.h"
#include "testrequiredtools.h"

namespace {
// The password that runPeer's last attempt must match.
class RightPasswordKeeper : public QtAbstractPasswordKeeper
{
public:
    QString password() const override { return "right"; }
    void setPassword(QString) override {}
};

// Tests that call runPeer must set this step on their password check, because runPeer measures the
// delays against it. It is large enough to tell a delayed answer from an immediate one.
const int delayStepMs = 200;
}

class TstLxIpcEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void localPeerProcess();
    void tlsPeerProcess();
    void tlsSilentPeerTurnsNotResponding();
    void tlsStalledHandshakeIsDropped();
    void tlsServerSignalsAndOrder();

private:
    // Runs the peer and checks what it saw: the early ping dropped, two wrong
    // passwords with growing delays, then the gated part answering.
    void runPeer(const QStringList& args);
    QtSslServer* makeTlsServer();

    QTemporaryDir m_dir;
    QSslCertificate m_cert;
    QSslKey m_key;
};

// If a check fails here, Qt Test runs none of the test functions.
void TstLxIpcEndToEnd::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
    // Without TLS the certificate and key stay null, and the local socket test can still run.
    if (!QSslSocket::supportsSsl())
        return;
    // A throw-away certificate for "localhost".
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                              "-keyout", m_dir.filePath("key.pem"), "-out", m_dir.filePath("cert.pem"), "-days", "1",
                              "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost"});
    QVERIFY(openssl.waitForFinished(10000));
    QCOMPARE(openssl.exitCode(), 0);
    const auto certs = QSslCertificate::fromPath(m_dir.filePath("cert.pem"));
    QCOMPARE(certs.size(), 1);
    m_cert = certs.first();
    QFile keyFile(m_dir.filePath("key.pem"));
    QVERIFY(keyFile.open(QIODevice::ReadOnly));
    m_key = QSslKey(&keyFile, QSsl::Ec);
    QVERIFY(!m_key.isNull());
}

void TstLxIpcEndToEnd::runPeer(const QStringList& args)
{
    QProcess peer;
    peer.setProgram(QCoreApplication::applicationDirPath() + "/lxipc_testpeer");
    peer.setArguments(args + QStringList {"wrong1,wrong2,right"});
    // The peer's error output goes straight to the test's own, which leaves standard output
    // holding nothing but the report lines parsed below.
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.start();
    QVERIFY(peer.waitForStarted(5000));
    // The server answering the peer lives in this thread, so the event loop must keep running. A
    // blocking waitForFinished would leave the peer without answers until the timeout.
    QTRY_VERIFY_WITH_TIMEOUT(peer.state() == QProcess::NotRunning, 8000);
    QCOMPARE(peer.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(peer.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QStringList kinds;
    QList<int> ms;
    for (const QString& l : lines) {
        const QStringList f = l.split(' ');
        // Keeps the first two fields, so "auth 0 203" is compared as "auth 0". The time in the
        // third field varies and is checked separately.
        kinds << f.mid(0, 2).join(' ');
        if (f.first() == "auth")
            ms << f.at(2).toInt();
    }
    // The exact list also proves the gate: an answer to the ping sent too early would show up as a
    // further pong line.
    QCOMPARE(kinds, (QStringList {"handshake 1", "auth 0", "auth 0", "auth 1", "pong late"}));
    // First wrong answered at once, then one step, then two steps.
    QVERIFY2(ms.at(0) < delayStepMs, qPrintable(lines.join('|')));
    // With a step of 200 ms the second answer may come after 190 ms at the earliest and the third
    // after 390 ms. The 10 ms allow for timer rounding.
    QVERIFY2(ms.at(1) >= delayStepMs - 10, qPrintable(lines.join('|')));
    QVERIFY2(ms.at(2) >= 2 * delayStepMs - 10, qPrintable(lines.join('|')));
}

void TstLxIpcEndToEnd::localPeerProcess()
{
    auto check = QSharedPointer<QtPasswordCheck>::create(QSharedPointer<RightPasswordKeeper>::create());
    check->setDelayStepMs(delayStepMs);
    auto local = QSharedPointer<QtLocalServer>::create();
    const QString name = QtLocalServerPath::userScopedName("{7e1f0c2a-veltrane-test}");
    QVERIFY(local->listen(QtSocketAddress(name)));
    TestLxIpcServer server(local, false, check);
    QSignalSpy allClosed(&server, &QtAbstractServerLxIpc::allConnectionsClosed);
    runPeer({"local", name});
    QTRY_COMPARE_WITH_TIMEOUT(allClosed.count(), 1, 2000);
    // The peer makes a single connection, and its end has to be reported once.
    QCOMPARE(server.closed.size(), 1);
    QVERIFY(!server.hasConnections());
}

// Returns a new server that the caller must own; the tests wrap it in a smart pointer at once.
QtSslServer* TstLxIpcEndToEnd::makeTlsServer()
{
    const QSslCertificate cert = m_cert;
    const QSslKey key = m_key;
    // The factory copies the certificate and key, so it does not refer back to the test object.
    // Each call makes a new socket that already carries both.
    auto* s = new QtSslServer(
        [cert, key] {
            auto* socket = new QSslSocket;
            socket->setLocalCertificate(cert);
            socket->setPrivateKey(key);
            return socket;
        },
        {});
    // Port 0 lets the system choose a free port, which callers read from serverPort().
    s->listen(QtSocketAddress(QHostAddress::LocalHost, 0));
    return s;
}

void TstLxIpcEndToEnd::tlsPeerProcess()
{
    // Must come before makeTlsServer, because initTestCase leaves the certificate null when there
    // is no TLS support.
    TEST_REQUIRE(testMissing(!QSslSocket::supportsSsl(), "no TLS backend"));
    auto check = QSharedPointer<QtPasswordCheck>::create(QSharedPointer<RightPasswordKeeper>::create());
    check->setDelayStepMs(delayStepMs);
    QSharedPointer<QtSslServer> tls(makeTlsServer());
    QVERIFY(tls->isListening());
    TestLxIpcServer server(tls, true, check);
    runPeer({"tls", QString::number(tls->serverPort()), m_dir.filePath("cert.pem")});
    QTRY_VERIFY_WITH_TIMEOUT(!server.hasConnections(), 2000);
}

void TstLxIpcEndToEnd::tlsSilentPeerTurnsNotResponding()
{
    TEST_REQUIRE(testMissing(!QSslSocket::supportsSsl(), "no TLS backend"));
    qint64 now = 1000000;
    auto check = QSharedPointer<QtPasswordCheck>::create(QSharedPointer<RightPasswordKeeper>::create());
    QSharedPointer<QtSslServer> tls(makeTlsServer());
    TestLxIpcServer server(tls, true, check);
    server.setKeepAliveClock([&now] { return now; });

    // A peer that completes TLS and then says nothing at all.
    QSslSocket silent;
    QSslConfiguration conf = silent.sslConfiguration();
    // Without this the client would reject the self-signed certificate and the handshake would
    // fail.
    conf.setCaCertificates({m_cert});
    silent.setSslConfiguration(conf);
    silent.connectToHostEncrypted("127.0.0.1", tls->serverPort(), "localhost");
    QTRY_VERIFY_WITH_TIMEOUT(server.hasConnections(), 5000);
    const auto conn = server.connections().first();
    QVERIFY(conn.keepAlive);
    QVERIFY(conn.keepAlive->isTicking());
    // This is the switch that createProcessor was given, so the checks on it show that the state
    // reaches the parts' side of the server.
    const auto rootSees = server.notRespondingSwitches.first();
    QVERIFY(rootSees);

    QByteArray seen;
    // Moves the clock to a time relative to the start and runs the timer handler by hand, so 40 s
    // of silence take no real time.
    const auto tick = [&](qint64 at) {
        now = 1000000 + at;
        conn.keepAlive->onTimer();
    };
    tick(20000); // first keep-alive goes out
    QVERIFY(!conn.keepAlive->notResponding()->isSwitchedOn());
    tick(40000);
    QVERIFY(conn.keepAlive->notResponding()->isSwitchedOn());
    QVERIFY(rootSees->isSwitchedOn());
    // The expression is evaluated again on each retry, so seen gathers bytes that arrive in
    // pieces.
    QTRY_VERIFY_WITH_TIMEOUT((seen += silent.readAll()).contains(char(0x40)), 2000);

    // The peer's own keep-alive switches the state off at once.
    const QByteArray keepAlive = QByteArray::fromHex("9f1b1234faacddee01970040");
    silent.write(keepAlive);
    QTRY_VERIFY_WITH_TIMEOUT(!rootSees->isSwitchedOn(), 2000);
}

void TstLxIpcEndToEnd::tlsStalledHandshakeIsDropped()
{
    qint64 now = 50000;
    QSharedPointer<QtSslServer> tls(makeTlsServer());
    tls->setClock([&now] { return now; });
    // Watches the server to show that a connection still in its handshake counts as a connection.
    QtAbstractServerState state(tls);
    QSignalSpy got(tls.data(), &QtAbstractServer::gotConnection);
    QSignalSpy failed(tls.data(), &QtAbstractServer::gotConnectionInitFailure);
    QTcpSocket mute; // connects, never speaks TLS
    mute.connectToHost(QHostAddress::LocalHost, tls->serverPort());
    QVERIFY(got.wait(2000));
    QCOMPARE(tls->pendingHandshakes(), 1);
    QVERIFY(state.hasConnections()); // someone is connecting
    // The limit is 60000 ms: at 59999 the socket stays, and one millisecond later it is dropped.
    // The slot is called by name instead of waiting for its timer.
    now += 59999;
    QMetaObject::invokeMethod(tls.data(), "removeStaleSockets");
    QCOMPARE(failed.count(), 0);
    now += 1;
    QMetaObject::invokeMethod(tls.data(), "removeStaleSockets");
    QCOMPARE(failed.count(), 1);
    QCOMPARE(tls->pendingHandshakes(), 0);
    QVERIFY(!state.hasConnections());
    QTRY_COMPARE_WITH_TIMEOUT(mute.state(), QAbstractSocket::UnconnectedState, 2000);
    QVERIFY(!tls->hasPendingConnections());
}

void TstLxIpcEndToEnd::tlsServerSignalsAndOrder()
{
    TEST_REQUIRE(testMissing(!QSslSocket::supportsSsl(), "no TLS backend"));
    QScopedPointer<QtSslServer> tls(makeTlsServer());
    // The server has been listening since makeTlsServer. Both refused calls must leave that
    // intact, as the clients below still connect to its port.
    QVERIFY(!tls->listen(QtSocketAddress("localhost", 1, {})));
    QVERIFY(!tls->listen(QtSocketAddress(QString("local"))));
    QSignalSpy failed(tls.data(), &QtAbstractServer::gotConnectionInitFailure);
    QSignalSpy ready(tls.data(), &QtAbstractServer::newConnection);

    // A client that does not trust the certificate aborts the handshake: dropped.
    QSslSocket distrusting;
    distrusting.connectToHostEncrypted("127.0.0.1", tls->serverPort(), "localhost");
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 5000);

    QSslSocket trusting;
    QSslConfiguration conf = trusting.sslConfiguration();
    conf.setCaCertificates({m_cert});
    trusting.setSslConfiguration(conf);
    trusting.connectToHostEncrypted("127.0.0.1", tls->serverPort(), "localhost");
    QVERIFY(ready.wait(5000));
    // Created before the connection is taken, because the signal is expected during
    // nextPendingConnection. The second call finds nothing pending, returns null and must not emit
    // again.
    QSignalSpy fromPending(tls.data(), &QtAbstractServer::newConnectionGotFromPending);
    auto taken = tls->nextPendingConnection();
    QVERIFY(taken);
    QVERIFY(taken->isConnected());
    QCOMPARE(fromPending.count(), 1);
    QVERIFY(!tls->nextPendingConnection());
    QCOMPARE(fromPending.count(), 1);

    // Clients only get through the socket wrapper with a host name.
    auto clientSsl = QtDeleteLater::share(new QSslSocket);
    QtSslSocket wrapper(clientSsl);
    // This address holds an IP address and no host name, so the wrapper must not start connecting.
    wrapper.connectToServer(QtSocketAddress(QHostAddress::LocalHost, tls->serverPort()), QIODevice::ReadWrite);
    QCOMPARE(wrapper.state(), QtAbstractSocket::UnconnectedState);
}

QTEST_MAIN(TstLxIpcEndToEnd)
#include "tst_lxipcendtoend.moc"
