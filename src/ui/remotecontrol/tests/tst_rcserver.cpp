/*
 * Switches remote access on and off through the settings store and follows AppRcServerManager
 * through its stages by waiting for a stage together with its result. An RcServerRig holds one
 * complete server; its start() has to succeed before the accessors are used. The certificates and
 * one master process are shared by the whole run, while tests that need a refusing or a dying
 * master start their own and redirect the port. The master's address is static state, so init()
 * sets it anew before each test. Outcomes are checked on the manager, in the captured log, in the
 * stores and by asking the master as a separate client.
 */
#include "apprcmasterserveraddress.h"
#include <QtTest>

#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>

#include "appremotebackendpartssources.h"
#include "appremotebackendserverlxipc.h"
#include "appremotebackendservercoremodule.h"
#include "appremotebackendservermodule.h"
#include "appremotecontrolcoremodule.h"
#include "appremotecontrolmasterserverclientmodule.h"
#include "appremotecontrolservermodule.h"
#include "apprcmasterserverclientlxipcprocessor.h"
#include "apprcmslxipcclientsgeneral.h"
#include "apprcmslxipccontrol.h"
#include "apprcmslxipcidentitygen.h"
#include "apprcmslxipcserversgeneral.h"
#include "apprcnetworkproxysettings.h"
#include "apprcserverpasswordkeeper.h"
#include "apprcservermanager.h"
#include "appstoredsecret.h"
#include "qt/db/qtappmiscdatacachedsqltable.h"
#include "qt/db/qtappsettingsinmemorymanager.h"
#include "qtabstractserver.h"
#include "qtlxipcconnectionkeepalive.h"
#include "qtsocketconnectionkeeper.h"
#include "qtsslserver.h"
#include "qtsslsocket.h"
#include "rctestidentity.h"
#include "rctestmasterprocess.h"
#include "rctlsendpoint.h"
#include "testlogcapture.h"
#include "threadsignalspy.h"

namespace {

const QString RcServerTestMasterName = QStringLiteral("Veltrane Remote Control Master Server");
const QString RcEnableKey = QStringLiteral("EnableRemoteAccess");
// An upper limit, not a delay: the waits end as soon as their condition holds. A complete start
// gets 60000 instead.
constexpr int RcServerWaitMs = 30000;

// The module "RemoteControlServer" over a real SQLite misc-data table, the
// real core module and an engine side without downloads; the master
// connection's clocks are the test's.
struct RcServerRig
{
    // Declared ahead of core because members are initialized in declaration order and core is
    // built from settings and store.misc.
    RcTestIdentityStore store;
    QSharedPointer<QtAppSettingsInMemoryManager> settings = QSharedPointer<QtAppSettingsInMemoryManager>::create();
    QSharedPointer<AppRemoteControlCoreModule> core = QSharedPointer<AppRemoteControlCoreModule>::create(
        AppRemoteControlCoreModule::AppCoreSources{settings, store.misc}, nullptr, QWeakPointer<AppAnalyticsModule>());
    QSharedPointer<AppRemoteBackendServerCoreModule> engine =
        QSharedPointer<AppRemoteBackendServerCoreModule>::create(AppRemoteBackendPartsSources());
    // Null until start() creates it, and the accessors below dereference it unchecked.
    QSharedPointer<AppRemoteControlServerModule> module;
    // The time that the connection keeper and the keep-alive see. It does not advance by itself,
    // so no delay of theirs runs out merely because a test takes long.
    qint64 now = 0;

    // Stops the parts in reverse order of their start. The module stops asynchronously, so its end
    // is awaited before the engine and the core it was built on go down. A module that was never
    // created, was reset by the test or failed to start is passed over.
    ~RcServerRig()
    {
        if (module && !module->initFailed(true)) {
            module->initialize(false);
            QTRY_VERIFY_WITH_TIMEOUT(!module->isInitializeRunning(), 10000);
        }
        engine->initialize(false);
        core->initialize(false);
    }

    // Brings up the core and the engine first, since the module is constructed from both. Returns
    // false if the core fails, if the module is still initializing after 10 seconds or if it ends
    // up without a server manager.
    bool start()
    {
        core->initialize(true);
        engine->initialize(true);
        if (core->initFailed(true))
            return false;
        module = QSharedPointer<AppRemoteControlServerModule>::create(
            AppRemoteControlCoreModule::AppCoreSources{settings, store.misc}, engine, core);
        module->initialize(true);
        if (!QTest::qWaitFor([this] { return !module->isInitializeRunning(); }, 10000) || !module->serverManager())
            return false;
        // Remote access is still off here, so the clocks are in place before a test makes the
        // first connection. The lambdas capture this rig, which therefore must stay where it is
        // while the module lives.
        module->masterServerClient()->connectionKeeper()->setClock([this] { return now; });
        module->masterServerClient()->keepAlive()->setClock([this] { return now; });
        return true;
    }

    AppRcServerManager* manager() const { return module->serverManager().data(); }
    QSharedPointer<AppRcMasterServerClientLxIpcProcessor> processor() const
    {
        return module->masterServerClient()->processor();
    }
    QSharedPointer<QtAbstractServer> server() const { return module->backendServer()->server(); }
    void enable(bool on) { settings->setValues({{RcEnableKey, on ? "1" : "0"}}, "test"); }
    // Runs the event loop until stage and result match at the same moment, and returns false on
    // timeout. The state is polled, so a stage that is passed quickly can be missed: wait for
    // states that last.
    bool at(int stage, int result = AppRcServerManager::StageSucceeded, int ms = RcServerWaitMs) const
    {
        return QTest::qWaitFor([&] { return manager()->stage() == stage && manager()->stageResult() == result; }, ms);
    }
    // Calls the keeper's slot by name, as its timer would, so that a test need not sit out the
    // reconnect delay. A renamed slot would still compile and show up at run time only.
    void reconnectNow() const
    {
        QMetaObject::invokeMethod(module->masterServerClient()->connectionKeeper().data(), "onScheduledReconnect");
    }
};

} // namespace

// The server side of remote control against the test master in a second
// process over TLS on loopback: the password keeper, the staged start of
// the server manager and the module that assembles them.
class TstRcServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void passwordKeeper();
    void startsThroughEveryStage();
    void rejectedIdentityStartsOverWithANewOne();
    void masterLossRetriesAndDisablingKeepsTheOutcome();
    void newListeningPortIsReported();
    void reverseConnections_data();
    void reverseConnections();
    void moduleStaysQuietWhenOff();
    void peersOfTheAuthorityOnly_data();
    void peersOfTheAuthorityOnly();

private:
    // Who the master says listens for this id, asked as a client would.
    quint16 portKnownToMaster(const QString& serverId);

    // Has to stay ahead of m_pki, which is built from its path. Destruction runs the other way
    // round, so the master goes before the directory with its certificates.
    QTemporaryDir m_dir;
    RcTestPki m_pki{m_dir.path()};
    RcTestMasterProcess m_master;
};

void TstRcServer::initTestCase()
{
    QVERIFY(QSslSocket::supportsSsl());
    QVERIFY(QFile::exists(RcTestMasterProcess::program()));
    QVERIFY(m_pki.makeCa());
    QVERIFY(m_pki.issue("master", RcServerTestMasterName));
    QVERIFY(m_pki.issue("client", "VLT-CLIENT"));
    // The stranger carries the same name as the client and differs in its authority, so a refusal
    // can only come from the issuer.
    QVERIFY(m_pki.makeCa("other", "Another CA"));
    QVERIFY(m_pki.issue("stranger", "VLT-CLIENT", "other"));
    QVERIFY(m_master.start(m_pki));
}

// Runs before each test and each data row, and so undoes the port that a test with its own master
// has set.
void TstRcServer::init()
{
    AppRcMasterServerAddress::setCaFile(m_pki.caCertPath());
    AppRcMasterServerAddress::setHost(QStringLiteral("127.0.0.1"));
    AppRcMasterServerAddress::setPort(quint16(m_master.port));
}

// Uses just the core of a second rig, without start(), and gives it the client certificate as its
// identity. The waits run the event loop of this thread, so the server under test goes on working
// meanwhile. Returns 0 if the connection or the answer does not come in time.
quint16 TstRcServer::portKnownToMaster(const QString& serverId)
{
    RcServerRig client;
    client.core->initialize(true);
    client.core->m_identityKeeper->setIdentity(RcTestPki::read(m_pki.certPath("client")),
                                               RcTestPki::read(m_pki.keyPath("client")));
    AppRemoteControlMasterServerClientModule module(false, client.core);
    module.initialize(true);
    module.enable(true);
    if (!QTest::qWaitFor([&] { return module.socket()->isConnected(); }, RcServerWaitMs))
        return 0;
    // Listening starts before the question is sent, so the answer cannot be missed.
    QSignalSpy status(module.processor()->clients.data(), &AppRcMsLxIpcClientsGeneral::queryServerStatusFinished);
    module.processor()->clients->queryServerStatus(serverId);
    if (!status.wait(RcServerWaitMs))
        return 0;
    module.initialize(false);
    // Lets the events of the stop run before the module and its core are destroyed.
    QTest::qWait(50);
    return quint16(status.first().at(1).toUInt());
}

void TstRcServer::passwordKeeper()
{
    RcTestIdentityStore store;
    QThread worker;
    worker.start();
    // Created without a parent, because an object with a parent cannot be moved to another thread.
    // From here on it lives in the worker while this thread calls it.
    auto* keeper = new AppRcServerPasswordKeeper(store.misc);
    keeper->moveToThread(&worker);
    // Deleted in its thread once that thread's loop has ended.
    connect(&worker, &QThread::finished, keeper, &QObject::deleteLater);
    QCOMPARE(keeper->password(), QString());

    // A plain row from an older store reads as it is.
    QVERIFY(store.table->write("remoteControlPassword", QStringLiteral("plain-pass")));
    QCOMPARE(keeper->password(), QString("plain-pass"));

    QThread* emittedIn = nullptr;
    // The direct connection runs the lambda in whichever thread emits. With the default type it
    // would run in the keeper's thread in any case and prove nothing.
    connect(keeper, &QtAbstractPasswordKeeper::changed, keeper,
            [&emittedIn] { emittedIn = QThread::currentThread(); }, Qt::DirectConnection);
    // Heard here after the direct slot above has run in the keeper's thread.
    ThreadSignalSpy changed(keeper, &QtAbstractPasswordKeeper::changed);
    // Called from the test's thread, yet the signal has to come from the worker, so the change is
    // awaited rather than expected at once.
    keeper->setPassword("abcd1234");
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(emittedIn, &worker);
    QCOMPARE(keeper->password(), QString("abcd1234"));
    const QString row = store.table->read("remoteControlPassword").toString();
    // The stored row must be in protected form and must not contain the password as readable text.
    QVERIFY2(AppStoredSecret::isProtected(row) && !row.contains("abcd1234"), qPrintable(row));

    // The same password again is a store too.
    keeper->setPassword("abcd1234");
    QTRY_COMPARE(changed.count(), 2);
    // The thread has to end before its QThread object is destroyed. Waiting also gets the keeper
    // deleted while the store it uses still exists.
    worker.quit();
    worker.wait();
}

void TstRcServer::startsThroughEveryStage()
{
    TestLogCapture log;
    RcServerRig rig;
    QVERIFY(rig.start());
    QVERIFY(!rig.manager()->isEnabled());
    QVERIFY(rig.manager()->password().isEmpty());
    QSignalSpy changed(rig.manager(), &AppRcServerManager::changed);
    QSignalSpy identities(rig.processor()->identityGen.data(), &AppRcMsLxIpcIdentityGen::requestNewIdentityFinished);

    rig.enable(true);
    // Read without waiting: the password is generated and stored while the setting is being
    // applied, before the first stage completes.
    const QString password = rig.manager()->password();
    QVERIFY2(QRegularExpression("^[0-9a-z]{8}$").match(password).hasMatch(), qPrintable(password));
    QVERIFY(AppStoredSecret::isProtected(rig.store.table->read("remoteControlPassword").toString()));
    QVERIFY2(rig.at(AppRcServerManager::Running, AppRcServerManager::StageSucceeded, 60000), qPrintable(log.text()));
    // The store started empty, so exactly one identity had to be requested on the way.
    QCOMPARE(identities.count(), 1);
    QCOMPARE(rig.manager()->lastError().code, 0);
    QCOMPARE(rig.manager()->reachability(), int(RemoteControl::Reachable));
    QVERIFY(rig.server()->isListening());
    const QStringList order = {"starting backend server...", "connecting to master server...",
                               "[AppRcMsLxIpcServersGeneral]: reporting status...", "[AppRcServerManager]: Done!"};
    // Each search starts where the previous step was found, so the steps must appear in this
    // order, with any other lines between them.
    qsizetype at = 0;
    for (const QString& step : order) {
        at = log.text().indexOf(step, at);
        QVERIFY2(at >= 0, qPrintable(step + "\n" + log.text()));
    }
    const QString id = rig.core->m_identityKeeper->id();
    QCOMPARE(portKnownToMaster(id), rig.server()->serverPort());

    // The same value again changes nothing, and neither does the password kept.
    QTest::qWait(20);
    changed.clear();
    rig.enable(true);
    // Passes the unchanged values in as a whole set, another way into the settings store than the
    // single key above.
    rig.settings->setAllValues(rig.settings->values(), "test");
    QTest::qWait(20);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(rig.manager()->password(), password);
    QCOMPARE(identities.count(), 1);

    // Answers nobody asked for in this stage change nothing.
    emit rig.processor()->control->testIdentityFinished(false);
    emit rig.processor()->control->testReachabilityFinished(false, AbstractError());
    emit rig.processor()->identityGen->requestNewIdentityFinished(AbstractError(3, "GenericError", "test,1"));
    QTest::qWait(20);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(rig.manager()->stage(), int(AppRcServerManager::Running));
    QCOMPARE(rig.manager()->reachability(), int(RemoteControl::Reachable));
    QCOMPARE(rig.core->m_identityKeeper->id(), id);
    QVERIFY(!log.text().contains("resetting identity"));

    rig.manager()->generateNewPassword();
    QTRY_COMPARE(changed.count(), 1);
    // Eight places with 36 possible characters give 36^8, about 2.8 million million passwords, so
    // an accidental repeat is no concern.
    QVERIFY(rig.manager()->password() != password);
}

void TstRcServer::rejectedIdentityStartsOverWithANewOne()
{
    RcTestMasterProcess master;
    QVERIFY(master.start(m_pki, {"--reject-identity"}));
    // Set before the rig starts, so that its connection goes to this master and not to the shared
    // one.
    AppRcMasterServerAddress::setPort(quint16(master.port));
    TestLogCapture log;
    RcServerRig rig;
    // An identity of the authority, which this master refuses.
    rig.store.keeper->setIdentity(RcTestPki::read(m_pki.certPath("client")), RcTestPki::read(m_pki.keyPath("client")));
    QVERIFY(rig.start());
    QCOMPARE(rig.core->m_identityKeeper->id(), QString("VLT-CLIENT"));
    QSignalSpy identities(rig.processor()->identityGen.data(), &AppRcMsLxIpcIdentityGen::requestNewIdentityFinished);
    rig.enable(true);
    QVERIFY2(QTest::qWaitFor([&] { return identities.count() >= 1; }, 60000), qPrintable(log.text()));
    // One snapshot serves the checks below, so their positions refer to the same text even if
    // logging goes on.
    const QString text = log.text();
    const qsizetype reset = text.indexOf("[AppRcServerManager]: resetting identity...");
    QVERIFY2(reset >= 0, qPrintable(text));
    // Over again from the backend server, and this time a new identity is asked for.
    QVERIFY(text.indexOf("[AppRcServerManager]: starting backend server...", reset) > reset);
    QCOMPARE(identities.first().first().value<AbstractError>().code, 0);
    QVERIFY(rig.core->m_identityKeeper->id() != QString("VLT-CLIENT"));
    QVERIFY(!text.contains("Done!"));
}

void TstRcServer::masterLossRetriesAndDisablingKeepsTheOutcome()
{
    // Port 0 lets the system choose a free port, and the probe gives it up on return. The number
    // must be known in advance because the second master has to come back under the same address.
    const quint16 port = [] {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }();
    auto master = std::make_unique<RcTestMasterProcess>();
    QVERIFY(master->start(m_pki, {"--port", QString::number(port), "--unreachable"}));
    AppRcMasterServerAddress::setPort(quint16(port));
    TestLogCapture log;
    RcServerRig rig;
    QVERIFY(rig.start());
    rig.enable(true);
    QVERIFY2(rig.at(AppRcServerManager::Running, AppRcServerManager::StageSucceeded, 60000), qPrintable(log.text()));
    // An unreachable server still completes its start: reachability is reported beside the stage
    // and does not hold it up.
    QCOMPARE(rig.manager()->reachability(), int(RemoteControl::Unreachable));

    master.reset();
    // Losing the master takes a running server back to the connecting stage with the result
    // "retrying", and the error is kept.
    QVERIFY2(rig.at(AppRcServerManager::ConnectMasterServer, AppRcServerManager::StageRetrying),
             qPrintable(log.text()));
    QVERIFY(log.text().contains("[AppRcServerManager]: lost connection with master server. Reconnecting..."));
    QVERIFY(rig.manager()->lastError().code != 0);

    // Back once the keeper reconnects, without waiting its delay.
    master = std::make_unique<RcTestMasterProcess>();
    QVERIFY(master->start(m_pki, {"--port", QString::number(port), "--unreachable"}));
    rig.reconnectNow();
    QVERIFY2(rig.at(AppRcServerManager::Running), qPrintable(log.text()));
    QCOMPARE(rig.manager()->lastError().code, 0);

    // Lost a second time, so that the switch-off happens in the middle of retrying with an error
    // present.
    master.reset();
    QVERIFY(rig.at(AppRcServerManager::ConnectMasterServer, AppRcServerManager::StageRetrying));
    const AbstractError lost = rig.manager()->lastError();
    QVERIFY(lost.code != 0);
    rig.enable(false);
    // The stage goes back to NotStarted with the default result StageSucceeded, while the last
    // error and the reachability stay as they were before the switch-off.
    QVERIFY(rig.at(AppRcServerManager::NotStarted));
    QVERIFY(!rig.manager()->isEnabled());
    QVERIFY(rig.manager()->lastError().isSameError(lost));
    QCOMPARE(rig.manager()->reachability(), int(RemoteControl::Unreachable));
    QVERIFY(!rig.server()->isListening());
}

void TstRcServer::newListeningPortIsReported()
{
    TestLogCapture log;
    RcServerRig rig;
    QVERIFY(rig.start());
    rig.enable(true);
    QVERIFY2(rig.at(AppRcServerManager::Running, AppRcServerManager::StageSucceeded, 60000), qPrintable(log.text()));
    const QString id = rig.core->m_identityKeeper->id();
    const quint16 first = rig.server()->serverPort();
    QCOMPARE(portKnownToMaster(id), first);

    // A changed proxy for listening sockets: the server listens anew.
    emit rig.core->m_proxySettings->proxySettingsChanged(true);
    const quint16 second = rig.server()->serverPort();
    QVERIFY(rig.server()->isListening());
    QCOMPARE(rig.manager()->stage(), int(AppRcServerManager::Running));
    // With an equal number, an outdated report and a new one could not be told apart.
    if (second == first)
        QSKIP("the system gave the same port again");
    // Asks through a new client connection on each try, since the master may still give the old
    // port at first.
    QTRY_COMPARE_WITH_TIMEOUT(portKnownToMaster(id), second, RcServerWaitMs);
}

void TstRcServer::reverseConnections_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::newRow("while on: handed to the engine") << true;
    QTest::newRow("after switching off: closed") << false;
}

void TstRcServer::reverseConnections()
{
    QFETCH(bool, enabled);
    TestLogCapture log;
    RcServerRig rig;
    QVERIFY(rig.start());
    rig.enable(true);
    QVERIFY2(rig.at(AppRcServerManager::Running, AppRcServerManager::StageSucceeded, 60000), qPrintable(log.text()));
    // Roles are reversed here: the client listens and the server connects to it. The parent
    // deletes the endpoint if a check ends the test early.
    QtSslServer* client = rcTlsEndpoint(m_pki, "client", this);
    QVERIFY(client->isListening());
    const auto servers = rig.processor()->servers;
    QSignalSpy ready(servers.data(), &AppRcMsLxIpcServersGeneral::newConnection);
    // Switched off before the request is fed in, which plays a request that arrives too late.
    if (!enabled)
        rig.enable(false);
    // The master's request as it arrives on the connection.
    servers->processLx({{"name", "servers"}, {"reason", "requestReverseConnect"}, {"clientName", "VLT-CLIENT"},
                        {"addr", "127.0.0.1"}, {"port", client->serverPort()}});
    // The outgoing connection is made in both rows; they differ in what the manager then does with
    // it.
    QVERIFY(ready.wait(RcServerWaitMs));
    const auto lxIpc = rig.module->backendServer()->lxIpcServer;
    if (enabled) {
        QTRY_COMPARE(lxIpc->connections().size(), 1);
        QVERIFY(log.text().contains("[AppRcServerManager]: got new reverse connection."));
        QTRY_VERIFY(client->hasPendingConnections());
        auto accepted = client->nextPendingConnection();
        // The pause shows that the connection is kept, not just accepted and dropped a moment
        // later.
        QTest::qWait(100);
        QVERIFY(accepted->isConnected());
    } else {
        QTRY_COMPARE(log.text().count("[AppRcServerManager]: closing a reverse connection"), 1);
        QCOMPARE(lxIpc->connections().size(), 0);
        QVERIFY(!log.text().contains("got new reverse connection"));
        // The peer may or may not have finished its side of the handshake.
        QTest::qWait(100);
        if (client->hasPendingConnections()) {
            auto accepted = client->nextPendingConnection();
            QTRY_VERIFY_WITH_TIMEOUT(!accepted->isConnected(), 10000);
        }
    }
    delete client;
}

void TstRcServer::moduleStaysQuietWhenOff()
{
    TestLogCapture log;
    RcServerRig rig;
    QVERIFY(rig.start());
    // Gives anything that wrongly started by itself time to show.
    QTest::qWait(200);
    QVERIFY(!rig.server()->isListening());
    QVERIFY(!rig.module->masterServerClient()->socket()->isConnected());
    QVERIFY(!rig.module->masterServerClient()->socket()->isConnecting());
    QVERIFY(log.text().contains("[AppRemoteControlServerModule]: initialize(1) started"));
    QVERIFY(log.text().contains("[AppRemoteControlServerModule]: initialize(1) finished"));

    // A running server stops without taking the sub-modules' stop for a loss.
    rig.enable(true);
    QVERIFY2(rig.at(AppRcServerManager::Running, AppRcServerManager::StageSucceeded, 60000), qPrintable(log.text()));
    // A weak pointer, so that the test does not keep the manager alive and can see that stopping
    // the module destroys it.
    const QWeakPointer<AppRcServerManager> manager = rig.module->serverManager();
    rig.module->initialize(false);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.module->isInitializeRunning(), 10000);
    QTRY_VERIFY(!manager);
    QVERIFY(!log.text().contains("lost connection with master server"));
    QVERIFY(log.text().contains("[AppRemoteControlServerModule]: initialize(0) finished"));
    // Leaves the rig's destructor nothing to stop a second time.
    rig.module.reset();
}

void TstRcServer::peersOfTheAuthorityOnly_data()
{
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<bool>("admitted");
    QTest::newRow("the authority's") << "client" << true;
    QTest::newRow("another authority's") << "stranger" << false;
    // An empty name means that the peer presents no certificate at all.
    QTest::newRow("none") << "" << false;
}

void TstRcServer::peersOfTheAuthorityOnly()
{
    QFETCH(QString, certificate);
    QFETCH(bool, admitted);
    RcServerRig rig;
    QVERIFY(rig.start());
    rig.enable(true);
    // The server presents the identity that the start obtains.
    QVERIFY(rig.at(AppRcServerManager::Running, AppRcServerManager::StageSucceeded, 60000));
    QSslSocket peer;
    QSslConfiguration c = peer.sslConfiguration();
    c.setCaCertificates({QSslCertificate(RcTestPki::read(m_pki.caCertPath()), QSsl::Pem)});
    if (!certificate.isEmpty()) {
        c.setLocalCertificate(QSslCertificate(RcTestPki::read(m_pki.certPath(certificate)), QSsl::Pem));
        c.setPrivateKey(
            QSslKey(RcTestPki::read(m_pki.keyPath(certificate)), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey));
    }
    // The server's certificate names its id, not a host.
    c.setPeerVerifyMode(QSslSocket::QueryPeer);
    peer.setSslConfiguration(c);
    peer.connectToHostEncrypted("127.0.0.1", rig.server()->serverPort());
    const auto lxIpc = rig.module->backendServer()->lxIpcServer;
    if (admitted) {
        QTRY_COMPARE_WITH_TIMEOUT(lxIpc->connections().size(), 1, 10000);
        QVERIFY(peer.isEncrypted());
    } else {
        // With TLS 1.3 a client can finish its handshake before the server has judged its
        // certificate. The refusal is therefore read from the closed connection, not from the
        // encryption state.
        QTRY_VERIFY_WITH_TIMEOUT(peer.state() == QAbstractSocket::UnconnectedState, 10000);
        // Leaves time for a connection registered late to turn up in the list.
        QTest::qWait(50);
        QVERIFY(lxIpc->connections().isEmpty());
    }
}

QTEST_MAIN(TstRcServer)
#include "tst_rcserver.moc"
