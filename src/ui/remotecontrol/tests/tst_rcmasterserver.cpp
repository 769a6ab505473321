/*
 * Runs the remote control core and its master-server client in this process, while a child process
 * plays the master. The host, port and authority file are static state shared by the tests, so
 * they are set before the modules start. Rig then brings up the core, builds the client module on
 * it and hands both timing objects one clock field; the connection begins only with enable(true).
 * From there the tests drop, freeze or stop the master and watch the socket, the signals, the
 * stored identity and the log.
 */
#include "apprcmasterserveraddress.h"
#include <QtTest>

#include <QSettings>
#include <QSslKey>
#include <QTemporaryDir>
#include <QSslSocket>
#include <QTcpServer>
#include <csignal>

#include "appremotecontrolcoremodule.h"
#include "appremotecontrolmasterserverclientmodule.h"
#include "apprcmasterserverclientlxipcprocessor.h"
#include "apprcmslxipccontrol.h"
#include "apprcmslxipcidentitygen.h"
#include "apprcpemidentity.h"
#include "processsignal.h"
#include "qt/db/qtappsettingsinmemorymanager.h"
#include "qtabstractsocketlxipc.h"
#include "qtlxipcconnectionkeepalive.h"
#include "qtsocketconnectionkeeper.h"
#include "qtsslsocket.h"
#include "qt/db/qtappmiscdatasqltable.h"
#include "rctestidentity.h"
#include "rctestmasterprocess.h"
#include "testlogcapture.h"

// The core module and the master-server connection against the test master
// in a second process over real TLS on loopback: the trusted authority, an
// identity issued and presented, and the connection's reconnects and
// keep-alive with driven clocks.
class TstRcMasterServer : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test gives these names a meaning: initTestCase() runs once at the start, init() before
    // every test function and data row, and a _data slot feeds the function of the same name. The
    // rest run in the order declared.
    void initTestCase();
    void init();
    void addressFromTheSettings();
    void coreWithoutAuthority_data();
    void coreWithoutAuthority();
    void coreSetsUpSockets();
    void onlyTheRemoteControlAuthorityIsTrusted();
    void identityIssuedAndPresented();
    void repeatedSignKeepsTheIdentity();
    void nothingConnectsBeforeEnable();
    void reconnectDelays();
    void keepAliveAbortsASilentMaster();
    void disableWhileConnectingAborts();
    void stopEndsAfterTheDisconnection();

private:
    // The order of the members matters: store and settings go into the core's constructor and the
    // core into the module, and destruction runs the other way. The clock lambdas capture this, so
    // a Rig must stay where it was made once startModule() has run.
    struct Rig
    {
        RcTestIdentityStore store;
        QSharedPointer<QtAppSettingsInMemoryManager> settings = QSharedPointer<QtAppSettingsInMemoryManager>::create();
        QSharedPointer<AppRemoteControlCoreModule> core = QSharedPointer<AppRemoteControlCoreModule>::create(
            AppRemoteControlCoreModule::AppCoreSources{settings, store.misc}, nullptr, QWeakPointer<AppAnalyticsModule>());
        // Null until startModule() succeeds, so connected() and ssl() must not be called before
        // that.
        QSharedPointer<AppRemoteControlMasterServerClientModule> module;
        // Milliseconds, read by both clocks. It moves only when a test assigns it, so minutes of
        // silence cost no real time.
        qint64 now = 0;

        // Returns false without creating the module when the core failed to initialize. On success
        // the connection is still off: the caller has to call enable(true).
        bool startModule(bool serverRole = false)
        {
            core->initialize(true);
            if (core->initFailed(true))
                return false;
            module = QSharedPointer<AppRemoteControlMasterServerClientModule>::create(serverRole, core);
            module->initialize(true);
            // The clocks are replaced before any enable(), so even the first connection's start is
            // measured in driven time.
            module->connectionKeeper()->setClock([this] { return now; });
            module->keepAlive()->setClock([this] { return now; });
            return true;
        }
        bool connected() const { return module->socket()->isConnected(); }
        // The cast gives null for any other socket class, so this relies on the module's socket
        // being a QtSslSocket.
        QSslSocket* ssl() const { return qobject_cast<QtSslSocket*>(module->socket().data())->sslSocket(); }
    };

    static quint16 freePort();
    void pointAt(quint16 port, const QString& host = "127.0.0.1");

    // Must stay above m_pki, which takes its path while the members are being initialized.
    QTemporaryDir m_dir;
    RcTestPki m_pki{m_dir.path()};
};

// Both master certificates are issued under this one name, so the trusted and untrusted cases
// differ by authority and not by name.
const QString RcServerMasterName = QStringLiteral("Veltrane Remote Control Master Server");

// Port 0 lets the system pick a free port. The probe closes when it leaves scope, so connections
// to that port are refused until a test starts a master on it.
quint16 TstRcMasterServer::freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Changes static state that init() does not reset: a test that connects through the module calls
// this before it builds its Rig.
void TstRcMasterServer::pointAt(quint16 port, const QString& host)
{
    AppRcMasterServerAddress::setHost(host);
    AppRcMasterServerAddress::setPort(quint16(port));
}

void TstRcMasterServer::initTestCase()
{
    // A failure in initTestCase() makes Qt Test skip the test functions, so a lack of TLS support
    // or of the master program shows here at once rather than as a row of timeouts.
    QVERIFY(QSslSocket::supportsSsl());
    QVERIFY(QFile::exists(RcTestMasterProcess::program()));
    QVERIFY(m_pki.makeCa());
    QVERIFY(m_pki.issue("master", RcServerMasterName));
    QVERIFY(m_pki.makeCa("ca2", "Another CA"));
    QVERIFY(m_pki.issue("master2", RcServerMasterName, "ca2"));
    QVERIFY(m_pki.issue("peer", "VLT-PEER"));
}

// Puts the good authority file back for each test, since coreWithoutAuthority() leaves a bad path
// in the static address.
void TstRcMasterServer::init()
{
    AppRcMasterServerAddress::setCaFile(m_pki.caCertPath());
}

// One path does not exist; the other can be read but holds a private key. Both must end in the
// same error.
void TstRcMasterServer::coreWithoutAuthority_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("missing file") << m_dir.filePath("absent.cer");
    QTest::newRow("not a certificate") << m_pki.keyPath("peer");
}

void TstRcMasterServer::coreWithoutAuthority()
{
    QFETCH(QString, file);
    AppRcMasterServerAddress::setCaFile(file);
    // Created before initialize() so that it catches both log lines. The closing line is expected
    // even though the initialization fails.
    TestLogCapture log;
    Rig rig;
    rig.core->initialize(true);
    QVERIFY(rig.core->initFailed(true));
    QCOMPARE(rig.core->error().code, 1);
    QCOMPARE(rig.core->error().category, std::string("GenericError"));
    QCOMPARE(rig.core->error().source, std::string("appremotecontrolcoremodule,51"));
    // A failed start leaves none of these members behind, so users of the core have to ask
    // initFailed() before they touch them.
    QVERIFY(!rig.core->m_proxySettings && !rig.core->m_socketsProxyManager && !rig.core->m_identityKeeper
            && !rig.core->m_identitySocketsManager && !rig.core->m_analytics);
    QVERIFY(log.text().contains("[AppRemoteControlCoreModule]: initialize(1) started"));
    QVERIFY(log.text().contains("[AppRemoteControlCoreModule]: initialize(1) finished"));
}

void TstRcMasterServer::coreSetsUpSockets()
{
    Rig rig;
    // Stored before initialize(), which is how the core comes to have an identity for the sockets
    // set up below.
    QVERIFY(rig.store.storeIdentity("VLT-OLD"));
    rig.core->initialize(true);
    QVERIFY(!rig.core->initFailed(true));
    const QSslCertificate ca(RcTestPki::read(m_pki.caCertPath()), QSsl::Pem);
    QSslSocket outgoing, accepted;
    rig.core->setupSslSocket(&outgoing, false);
    rig.core->setupSslSocket(&accepted, true);
    for (QSslSocket* s : {&outgoing, &accepted}) {
        // The whole list is compared, so an extra authority, such as one from the system's store,
        // would fail the test as surely as a missing one.
        QCOMPARE(s->sslConfiguration().caCertificates(), QList<QSslCertificate>{ca});
        QCOMPARE(s->sslConfiguration().localCertificate().subjectDisplayName(), QString("VLT-OLD"));
    }
    // Only the outgoing socket follows a new identity.
    rig.core->m_identityKeeper->setIdentity(RcTestPki::read(m_pki.certPath("peer")),
                                            RcTestPki::read(m_pki.keyPath("peer")));
    QCOMPARE(outgoing.sslConfiguration().localCertificate().subjectDisplayName(), QString("VLT-PEER"));
    QCOMPARE(accepted.sslConfiguration().localCertificate().subjectDisplayName(), QString("VLT-OLD"));
    // A restart makes a new set of members.
    const auto keeper = rig.core->m_identityKeeper;
    // Stopping clears the core's keeper, so code that lives across a restart has to fetch it
    // again.
    rig.core->initialize(false);
    QVERIFY(!rig.core->m_identityKeeper);
    rig.core->initialize(true);
    QVERIFY(rig.core->m_identityKeeper && rig.core->m_identityKeeper != keeper);
}

void TstRcMasterServer::onlyTheRemoteControlAuthorityIsTrusted()
{
    // The core trusts the same file in both turns; only the master's certificate changes, from one
    // signed by "ca" to one signed by "ca2".
    for (const bool sameAuthority : {true, false}) {
        RcTestMasterProcess master;
        QVERIFY(master.start(m_pki, {}, sameAuthority ? "master" : "master2", sameAuthority ? "ca" : "ca2"));
        Rig rig;
        rig.core->initialize(true);
        // Shared with the wrapper below, so the test can look at the encryption state directly.
        auto ssl = QSharedPointer<QSslSocket>::create();
        rig.core->setupSslSocket(ssl.data(), false);
        QtSslSocket socket(ssl);
        // Made before the connection starts, so an early error is counted too.
        QSignalSpy errors(&socket, &QtAbstractSocket::errorOccurred);
        socket.connectToServer(QtSocketAddress("127.0.0.1", master.port, RcServerMasterName), QIODevice::ReadWrite);
        if (sameAuthority) {
            QVERIFY(ssl->waitForEncrypted(10000));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(errors.count() > 0, 10000);
            QVERIFY(!ssl->isEncrypted());
        }
    }
}

void TstRcMasterServer::identityIssuedAndPresented()
{
    RcTestMasterProcess master;
    QVERIFY(master.start(m_pki));
    pointAt(master.port);
    Rig rig;
    QVERIFY(rig.startModule());
    rig.module->enable(true);
    QTRY_VERIFY_WITH_TIMEOUT(rig.ssl()->isEncrypted(), 10000);
    const auto processor = rig.module->processor();
    QSignalSpy identityTest(processor->control.data(), &AppRcMsLxIpcControl::testIdentityFinished);
    processor->control->testIdentity();
    QTRY_COMPARE_WITH_TIMEOUT(identityTest.count(), 1, 10000);
    // takeFirst() also empties the spy. Were the entry left there, the wait for a count of 1 after
    // the reconnect would pass at once on this old answer.
    QCOMPARE(identityTest.takeFirst().first().toBool(), false);

    QSignalSpy finished(processor->identityGen.data(), &AppRcMsLxIpcIdentityGen::requestNewIdentityFinished);
    QSignalSpy changed(rig.core->m_identityKeeper.data(), &AppRcPeerIdentityKeeper::identityChanged);
    processor->identityGen->requestNewIdentity();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    // Code 0 stands for success; repeatedSignKeepsTheIdentity() shows a failure as code 1.
    QCOMPARE(finished.first().first().value<AbstractError>().code, 0);
    QCOMPARE(changed.count(), 1);
    const QString id = rig.core->m_identityKeeper->id();
    QVERIFY(QRegularExpression("^VLT-\\d{8}$").match(id).hasMatch());
    const QByteArray cert = rig.store.misc->remoteControlPeerCert();
    // The keeper's id and the common name in the stored certificate must agree, and the stored key
    // must belong to that same certificate.
    QCOMPARE(AppRcPemIdentity::commonName(cert), id);
    QVERIFY(AppRcPemIdentity::keyMatchesCertificate(cert, rig.store.misc->remoteControlPeerKey()));
    // Reads the table row directly. The key's PEM text must not appear in it, so a usable key
    // comes from remoteControlPeerKey() and not from the raw row.
    const QString row = QtAppMiscDataSqlTable(rig.store.database.db()).read("remoteControlPeerKey").toString();
    QVERIFY(!row.isEmpty() && !row.contains("PRIVATE KEY"));

    // The connection's socket got the identity; its next handshake presents it.
    QCOMPARE(rig.ssl()->sslConfiguration().localCertificate(), QSslCertificate(cert, QSsl::Pem));
    // A TLS certificate is presented during the handshake, so the running connection cannot take
    // up the new one. It is dropped, and forceConnect() asks for the next without waiting out the
    // keeper's delay.
    rig.module->socket()->abort();
    rig.module->forceConnect();
    QTRY_VERIFY_WITH_TIMEOUT(rig.ssl()->isEncrypted(), 10000);
    processor->control->testIdentity();
    QTRY_COMPARE_WITH_TIMEOUT(identityTest.count(), 1, 10000);
    QCOMPARE(identityTest.first().first().toBool(), true);
}

void TstRcMasterServer::repeatedSignKeepsTheIdentity()
{
    RcTestMasterProcess master;
    QVERIFY(master.start(m_pki, {"--repeat", "sign"}));
    pointAt(master.port);
    Rig rig;
    QVERIFY(rig.startModule(true));
    rig.module->enable(true);
    QTRY_VERIFY_WITH_TIMEOUT(rig.ssl()->isEncrypted(), 10000);
    const auto gen = rig.module->processor()->identityGen;
    QSignalSpy finished(gen.data(), &AppRcMsLxIpcIdentityGen::requestNewIdentityFinished);
    gen->requestNewIdentity();
    // One request ends in two finished signals here: the first with code 0, the second with an
    // error.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 20000);
    QCOMPARE(finished.at(0).first().value<AbstractError>().code, 0);
    const AbstractError second = finished.at(1).first().value<AbstractError>();
    QCOMPARE(second.code, 1);
    QCOMPARE(second.category, std::string("GenericError"));
    const QString id = rig.core->m_identityKeeper->id();
    QVERIFY(!id.isEmpty());
    // Read after both results: had the second answer replaced only the certificate or only the
    // key, the pair would no longer match.
    QVERIFY(AppRcPemIdentity::keyMatchesCertificate(rig.store.misc->remoteControlPeerCert(),
                                                    rig.store.misc->remoteControlPeerKey()));
}

void TstRcMasterServer::nothingConnectsBeforeEnable()
{
    RcTestMasterProcess master;
    QVERIFY(master.start(m_pki));
    pointAt(master.port);
    Rig rig;
    QVERIFY(rig.startModule());
    // Keeps the event loop running, so a connection started too early would have time to show. The
    // enable() below then proves that the master could be reached all along.
    QTest::qWait(300);
    QCOMPARE(rig.module->socket()->state(), QtAbstractSocket::UnconnectedState);
    QVERIFY(!rig.module->connectionKeeper()->isEnabled());
    rig.module->enable(true);
    QTRY_VERIFY_WITH_TIMEOUT(rig.connected(), 10000);
}

void TstRcMasterServer::reconnectDelays()
{
    const quint16 port = freePort();
    pointAt(port);
    TestLogCapture log;
    Rig rig;
    QVERIFY(rig.startModule());
    const auto keeper = rig.module->connectionKeeper();
    rig.module->enable(true);
    // Nobody listens: each refused attempt doubles the wait up to a minute.
    QList<int> delays;
    // A delay of 0 or more means that an attempt is scheduled. Calling the slot by name runs that
    // attempt now; waiting for the eight timers would take 183 seconds.
    for (int i = 0; i < 8; ++i) {
        QTRY_VERIFY_WITH_TIMEOUT(keeper->scheduledDelayMs() >= 0, 5000);
        delays << keeper->scheduledDelayMs();
        QMetaObject::invokeMethod(keeper.data(), "onScheduledReconnect");
    }
    QTRY_VERIFY_WITH_TIMEOUT(keeper->scheduledDelayMs() >= 0, 5000);
    delays << keeper->scheduledDelayMs();
    // The attempt from enable() and the eight from the loop give nine values. After 32000 the
    // doubled wait would be 64000, so it is held at 60000.
    QCOMPARE(delays, (QList<int>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));
    // Nine refusals, said once.
    const auto unreachable = [&log] {
        return log.lines().filter("the master server 127.0.0.1:" ).filter("cannot be reached").size();
    };
    QCOMPARE(unreachable(), 1);

    RcTestMasterProcess master;
    QVERIFY(master.start(m_pki, {"--port", QString::number(port)}));
    QMetaObject::invokeMethod(keeper.data(), "onScheduledReconnect");
    QTRY_VERIFY_WITH_TIMEOUT(rig.ssl()->isEncrypted(), 10000);
    // The keeper notes the connection's start in a queued call.
    QCoreApplication::processEvents();
    // A connection of 3000 ms puts the wait back to its minimum.
    rig.now += 3000;
    master.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!rig.connected(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(keeper->scheduledDelayMs(), 1000, 5000);
    // Answered, then gone: the next outage is said once more.
    QCOMPARE(log.lines().filter("the master server answers again").size(), 1);
    // The port has no listener again, so this attempt is refused and adds the second notice.
    QMetaObject::invokeMethod(keeper.data(), "onScheduledReconnect");
    QTRY_COMPARE_WITH_TIMEOUT(unreachable(), 2, 10000);
}

void TstRcMasterServer::keepAliveAbortsASilentMaster()
{
    RcTestMasterProcess master;
    QVERIFY(master.start(m_pki));
    pointAt(master.port);
    Rig rig;
    rig.now = 1000;
    QVERIFY(rig.startModule());
    rig.module->enable(true);
    QTRY_VERIFY_WITH_TIMEOUT(rig.ssl()->isEncrypted(), 10000);
    const auto keepAlive = rig.module->keepAlive();
    QSignalSpy echoes(rig.module->connection().data(), &QtAbstractSocketLxIpc::gotKeepAliveMessage);
    // The timer slot is called directly. The echo proves that the master answers, and it marks
    // time 1000 as the last sign of life.
    keepAlive->onTimer();
    QTRY_COMPARE_WITH_TIMEOUT(echoes.count(), 1, 10000);
    // A stopped process keeps its TCP connection open, so the socket reports nothing and only the
    // keep-alive can notice the silence.
    QVERIFY(signalChild(master.process(), SIGSTOP));
    QSignalSpy connectedChanges(rig.module->socket().data(), &QtAbstractSocket::connectedStateChanged);
    // Silent for 119999 ms: not yet; a keep-alive goes out instead.
    rig.now = 120999;
    keepAlive->onTimer();
    QVERIFY(!keepAlive->notResponding()->isSwitchedOn());
    // 14999 ms after that send: not yet.
    rig.now = 120999 + 14999;
    keepAlive->onTimer();
    QVERIFY(!keepAlive->notResponding()->isSwitchedOn());
    QVERIFY(rig.connected());
    // Now 135999, which is 15000 ms after the send. One step earlier the silence was already
    // 134998 ms long, yet nothing was aborted: once a keep-alive is out, the wait for its answer
    // decides.
    rig.now += 1;
    keepAlive->onTimer();
    QVERIFY(keepAlive->notResponding()->isSwitchedOn());
    QTRY_VERIFY_WITH_TIMEOUT(!rig.connected(), 5000);
    QCOMPARE(connectedChanges.count(), 1);
    // The connection had lasted long: the first wait is the minimum.
    QTRY_COMPARE_WITH_TIMEOUT(rig.module->connectionKeeper()->scheduledDelayMs(), 1000, 5000);
    // The master has to run again to take part in a handshake. This time the test leaves the
    // scheduled attempt to the keeper's own timer.
    QVERIFY(signalChild(master.process(), SIGCONT));
    QTRY_VERIFY_WITH_TIMEOUT(rig.ssl()->isEncrypted(), 10000);
}

void TstRcMasterServer::disableWhileConnectingAborts()
{
    RcTestMasterProcess master;
    QVERIFY(master.start(m_pki));
    // A host name: the socket looks it up first.
    pointAt(master.port, "localhost");
    Rig rig;
    QVERIFY(rig.startModule());
    rig.module->enable(true);
    // Checked before the event loop runs again, so the attempt is still under way when it is
    // disabled.
    QVERIFY(rig.module->socket()->isConnecting());
    rig.module->enable(false);
    QCOMPARE(rig.module->socket()->state(), QtAbstractSocket::UnconnectedState);
    // Leaves time for a late lookup result, which must not revive the attempt.
    QTest::qWait(500);
    QVERIFY(!rig.connected());
    // -1 means that no reconnect is scheduled.
    QCOMPARE(rig.module->connectionKeeper()->scheduledDelayMs(), -1);
}

void TstRcMasterServer::stopEndsAfterTheDisconnection()
{
    RcTestMasterProcess master;
    QVERIFY(master.start(m_pki));
    pointAt(master.port);
    Rig rig;
    QVERIFY(rig.startModule());
    rig.module->enable(true);
    QTRY_VERIFY_WITH_TIMEOUT(rig.connected(), 10000);
    // Becomes null if the socket is destroyed, so the lambda below can test it before use.
    QPointer<QSslSocket> ssl = rig.ssl();
    QStringList order;
    // Both flags false mark the end of the stop. Each such signal adds an entry, so the list
    // comparison also catches a signal that comes twice or before the socket has closed.
    connect(rig.module.data(), &QtAbstractModule::initializeRunning, this,
            [&order, ssl](bool running, bool initializing) {
                if (!running && !initializing)
                    order << (ssl && ssl->state() == QAbstractSocket::UnconnectedState ? "stopped, socket closed"
                                                                                      : "stopped early");
            });
    rig.module->initialize(false);
    QTRY_COMPARE_WITH_TIMEOUT(order, QStringList{"stopped, socket closed"}, 5000);
    // From here on Rig's connected() and ssl() have no socket to ask.
    QVERIFY(!rig.module->socket() && !rig.module->processor() && !rig.module->connectionKeeper());
    // Nothing is left to switch on.
    rig.module->enable(true);
    rig.module->forceConnect();
}

// settings.ini names the master and its authority; the environment does not,
// and a value that is no port keeps the one there was.
void TstRcMasterServer::addressFromTheSettings()
{
    // Kept so that the tests after this one find the address as it was.
    const QString host = AppRcMasterServerAddress::host();
    const quint16 port = AppRcMasterServerAddress::port();
    const QString ca = AppRcMasterServerAddress::caFile();
    // These values differ from those in the file, so any use of the environment would show in the
    // comparisons.
    qputenv("VLT_RC_MASTER_HOST", "env.invalid");
    qputenv("VLT_RC_MASTER_PORT", "1");
    qputenv("VLT_RC_CA_FILE", "/env/ca.pem");
    QTemporaryDir dir;
    const QString file = dir.filePath("settings.ini");
    {
        // QSettings writes its changes out at the latest when destroyed, so the block ends before
        // the file is read.
        QSettings ini(file, QSettings::IniFormat);
        ini.setValue(AppRcMasterServerAddress::HostKey, "master.test");
        ini.setValue(AppRcMasterServerAddress::PortKey, "4433");
        ini.setValue(AppRcMasterServerAddress::CaFileKey, "/etc/veltrane/rc-ca.pem");
    }
    AppRcMasterServerAddress::readSettings(QSettings(file, QSettings::IniFormat));
    QCOMPARE(AppRcMasterServerAddress::host(), QString("master.test"));
    QCOMPARE(AppRcMasterServerAddress::port(), quint16(4433));
    QCOMPARE(AppRcMasterServerAddress::caFile(), QString("/etc/veltrane/rc-ca.pem"));
    {
        QSettings ini(file, QSettings::IniFormat);
        // 70000 is above 65535, the largest port. Cut down to 16 bits it would turn into 4464, but
        // 4433 has to stay.
        ini.setValue(AppRcMasterServerAddress::PortKey, "70000");
        // A missing key also keeps the earlier value, so the host is still master.test after the
        // second read.
        ini.remove(AppRcMasterServerAddress::HostKey);
    }
    AppRcMasterServerAddress::readSettings(QSettings(file, QSettings::IniFormat));
    QCOMPARE(AppRcMasterServerAddress::host(), QString("master.test"));
    QCOMPARE(AppRcMasterServerAddress::port(), quint16(4433));
    qunsetenv("VLT_RC_MASTER_HOST");
    qunsetenv("VLT_RC_MASTER_PORT");
    qunsetenv("VLT_RC_CA_FILE");
    AppRcMasterServerAddress::setHost(host);
    AppRcMasterServerAddress::setPort(port);
    AppRcMasterServerAddress::setCaFile(ca);
}

// The Q_OBJECT class is declared in a .cpp file, so the code that moc generates for it has to be
// included here, after the class.
QTEST_MAIN(TstRcMasterServer)
#include "tst_rcmasterserver.moc"
