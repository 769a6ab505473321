/*
 * Provides the server side of remote control for tests without the production module or its
 * manager. RcTestInstance starts a core module and gives it an identity from the test authority;
 * RcTestEngine puts a TLS server, a password check and a backend server on top and plays the
 * engine's part towards the master by hand. Call start() first, then registerAt(), after which the
 * test waits for master requests and answers them with connectBack() or confirmRelay(). The waits
 * run the event loop, so the objects stay in the test's thread.
 */
#pragma once

#include <QSharedPointer>
#include <QSslSocket>
#include <QTest>

#include "app/qt/abstracterrorkeyvalue.h"
#include "appremotebackendpartssources.h"
#include "appremotebackendserverlxipc.h"
#include "appremotebackendservercoremodule.h"
#include "appremotebackendservermodule.h"
#include "appremotecontrolcoremodule.h"
#include "qt/db/qtappsettingsinmemorymanager.h"
#include "qtabstractpasswordkeeper.h"
#include "qtabstractsocketlxipc.h"
#include "qtpasswordcheck.h"
#include "qtsslserver.h"
#include "qtsslsocket.h"
#include "rctestidentity.h"
#include "recordingpart.h"

const QString RcClientMasterName = QStringLiteral("Veltrane Remote Control Master Server");
const QString RcTestEnginePassword = QStringLiteral("right horse");

// Keeps the password in memory; a test can change `value` at any time to alter what password()
// returns.
class RcTestPasswordKeeper : public QtAbstractPasswordKeeper
{
public:
    QString value = RcTestEnginePassword;
    QString password() const override { return value; }
    void setPassword(QString password) override { value = password; }
};

// One instance's remote-control core with an identity of the test authority.
struct RcTestInstance
{
    // Only its misc data is used here: the certificates come from the caller's authority, so that
    // several instances can trust one another.
    RcTestIdentityStore store;
    QSharedPointer<QtAppSettingsInMemoryManager> settings = QSharedPointer<QtAppSettingsInMemoryManager>::create();
    QSharedPointer<AppRemoteControlCoreModule> core;

    // The files for `base` must have been issued beforehand. Success is judged by the keeper
    // giving a non-empty name after the identity is set.
    bool start(const RcTestPki& pki, const QString& base)
    {
        core = QSharedPointer<AppRemoteControlCoreModule>::create(
            AppRemoteControlCoreModule::AppCoreSources{settings, store.misc}, nullptr,
            QWeakPointer<AppAnalyticsModule>());
        core->initialize(true);
        if (core->initFailed(true) || !core->m_identityKeeper)
            return false;
        core->m_identityKeeper->setIdentity(RcTestPki::read(pki.certPath(base)), RcTestPki::read(pki.keyPath(base)));
        return !core->m_identityKeeper->id().isEmpty();
    }
    ~RcTestInstance()
    {
        if (core)
            core->initialize(false);
    }
};

// The engine A: a real backend server module on a TLS server of the
// authority with a password check, and its side of the master protocol,
// scripted: a bare LxIpc connection whose messages the test reads and writes.
struct RcTestEngine
{
    RcTestInstance rc;
    QSharedPointer<RcTestPasswordKeeper> keeper = QSharedPointer<RcTestPasswordKeeper>::create();
    QSharedPointer<QtSslServer> tls;
    QSharedPointer<QtPasswordCheck> check;
    QSharedPointer<AppRemoteBackendServerCoreModule> serverCore;
    QSharedPointer<AppRemoteBackendServerModule> server;
    QSharedPointer<RecordingPart> masterPart = QSharedPointer<RecordingPart>::create("servers");
    QSharedPointer<QtSslSocket> masterSocket;
    QSharedPointer<QtAbstractSocketLxIpc> masterLxIpc;
    const RcTestPki* pki = nullptr;

    // The authority is borrowed by pointer and must outlive the engine. False means that the core,
    // the identity, the backend server or the listening failed.
    bool start(const RcTestPki& p, const QString& base)
    {
        pki = &p;
        if (!rc.start(p, base))
            return false;
        // A copy for the lambda, so that the socket factory holds its own reference to the core.
        const auto core = rc.core;
        tls = QSharedPointer<QtSslServer>::create(
            [core] {
                auto* s = new QSslSocket;
                s->setPeerVerifyMode(QSslSocket::VerifyPeer);
                core->setupSslSocket(s, true);
                return s;
            },
            QtSslServer::SslErrorsAcceptor{});
        check = QSharedPointer<QtPasswordCheck>::create(keeper);
        check->setDelayStepMs(1);
        serverCore = QSharedPointer<AppRemoteBackendServerCoreModule>::create(AppRemoteBackendPartsSources{});
        serverCore->initialize(true);
        // The same flags as in AppRemoteControlServerModule, but on loopback only and with a port
        // chosen by the system.
        server = QSharedPointer<AppRemoteBackendServerModule>::create(
            serverCore, 1, true, true, tls, QtSocketAddress(QHostAddress::LocalHost, 0), false, true, check);
        server->initialize(true);
        server->enable(true);
        return !server->initFailed(true) && tls->isListening();
    }
    ~RcTestEngine()
    {
        if (masterSocket)
            masterSocket->abort();
        if (server) {
            server->initialize(false);
            // The stop may need turns of the event loop; the server core is stopped only
            // afterwards because the server was built on it.
            QTRY_VERIFY(!server->isInitializeRunning());
        }
        if (serverCore)
            serverCore->initialize(false);
    }

    // Connected to the master as A, with its status reported.
    bool registerAt(quint16 masterPort)
    {
        auto ssl = QtDeleteLater::share(new QSslSocket);
        rc.core->setupSslSocket(ssl.data(), true);
        masterSocket = QSharedPointer<QtSslSocket>::create(ssl);
        masterLxIpc = QSharedPointer<QtAbstractSocketLxIpc>::create(masterSocket, masterPart, 1, true);
        masterSocket->connectToServer(QtSocketAddress("127.0.0.1", masterPort, RcClientMasterName),
                                      QIODevice::ReadWrite);
        if (!QTest::qWaitFor([&] { return masterSocket->isConnected(); }, 10000))
            return false;
        // The server was asked for port 0, so the number actually bound is reported; start() must
        // have succeeded before.
        emit masterPart->sendLx({{"name", "servers"}, {"reason", "reportStatus"}, {"port", int(tls->serverPort())}});
        // The status reaches the master on this connection before a client asks.
        QTest::qWait(200);
        return true;
    }

    // Searches everything received so far, so a request that arrived before the call is found at
    // once. With several matches the last one wins, and after ten seconds without one the result
    // is an empty hash.
    QVariantHash waitForMasterRequest(const QString& reason)
    {
        QVariantHash found;
        (void)QTest::qWaitFor(
            [&] {
                for (const QVariantHash& m : std::as_const(masterPart->received))
                    if (m.value("reason").toString() == reason)
                        found = m;
                return !found.isEmpty();
            },
            10000);
        return found;
    }

    // A TLS connection that A's servers part would open, handed to the engine.
    bool connectBack(const QString& host, quint16 port, const QString& peerName)
    {
        auto ssl = QtDeleteLater::share(new QSslSocket);
        rc.core->setupSslSocket(ssl.data(), true);
        auto* socket = new QtSslSocket(ssl);
        socket->connectToServer(QtSocketAddress(host, port, peerName), QIODevice::ReadWrite);
        // The handshake must be complete before the hand-over. Until then the socket belongs to
        // this method, which deletes it on failure.
        if (!QTest::qWaitFor([&] { return ssl->isEncrypted(); }, 10000)) {
            delete socket;
            return false;
        }
        // From here the server owns the socket and treats it like an accepted connection, although
        // the engine dialled out.
        server->lxIpcServer->addReverseConnection(QtAbstractServer::SocketPtr(socket));
        return true;
    }

    // Reports how the relay connection went. Without an error the message has "result" true and no
    // "error"; with code 2 it has "result" false and the error as a hash, which the test master
    // passes on to the client.
    void confirmRelay(const QString& clientName, const AbstractError& error = {})
    {
        QVariantHash message{{"name", "servers"},
                             {"reason", "requestProxyConnect"},
                             {"clientName", clientName},
                             {"result", error.code == 0}};
        if (error.code != 0)
            message.insert("error", toVariantHash(error));
        emit masterPart->sendLx(message);
    }
};

