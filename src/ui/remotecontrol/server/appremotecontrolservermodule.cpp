/*
 * Builds the parts of the remote-control server in two steps around the start of its sub-modules.
 * The first step creates the password keeper, the TLS server, the backend server and the master
 * client, and registers the last two as sub-modules; the second creates the manager that drives
 * them. A stop runs the other way: the manager goes first, then the references to the sub-modules,
 * then the keeper.
 */
#include "appremotecontrolservermodule.h"

#include <QHostAddress>
#include <QSslSocket>
#include <QThread>

#include "app/qt/qtqobjectstracker.h"
#include "appremotebackendservermodule.h"
#include "appremotecontrolmasterserverclientmodule.h"
#include "apprcserverpasswordkeeper.h"
#include "apprcservermanager.h"
#include "qtapplogstream.h"
#include "qtdeletelater.h"
#include "qtpasswordcheck.h"
#include "qtsocketaddress.h"
#include "qtsslserver.h"

namespace {
const char* const RcServerModuleLog = "[AppRemoteControlServerModule]: ";
}

AppRemoteControlServerModule::AppRemoteControlServerModule(
    AppRemoteControlCoreModule::AppCoreSources appCore, QSharedPointer<AppRemoteBackendServerCoreModule> backendServerCore,
    QSharedPointer<AppRemoteControlCoreModule> coreModule, QObject* parent)
    : QtAbstractComplexModule(parent), m_appCore(std::move(appCore)),
      m_backendServerCore(std::move(backendServerCore)), m_coreModule(std::move(coreModule))
{
}

AppRemoteControlServerModule::~AppRemoteControlServerModule() = default;

void AppRemoteControlServerModule::initializeSelfBefore(bool init)
{
    OMX_LOG_DEFAULT << RcServerModuleLog << "initialize(" << int(init) << ") started";
    if (!init) {
        // No stage may react to the sub-modules' stop.
        m_serverManager.reset();
        onInitializeSelfBeforeFinished(false);
        return;
    }
    m_passwordKeeper = QtDeleteLater::share(trackQObject(new AppRcServerPasswordKeeper(m_appCore.miscData)));
    // A client must show a certificate of the remote-control authority.
    QtSslServer::SocketFactory factory = [core = m_coreModule] {
        // On a server socket Qt's default mode only asks for a certificate; VerifyPeer makes the
        // handshake fail without a valid one. The lambda holds its own reference to the core
        // module, since sockets are made long after this method has returned.
        auto* socket = new QSslSocket;
        socket->setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (core)
            core->setupSslSocket(socket, true);
        return socket;
    };
    // No errors filter: a TLS error of an incoming connection is never ignored.
    const auto server = makeTrackedQObject<QtSslServer>(factory, QtSslServer::SslErrorsAcceptor {});
    if (m_coreModule)
        m_coreModule->setupServer(server.data());
    const auto passwordCheck = makeTrackedQObject<QtPasswordCheck>(m_passwordKeeper);
    // Port 0 lets the system pick a free port on all interfaces, so the real number is known only
    // once the server listens.
    m_backendServer = makeTrackedQObject<AppRemoteBackendServerModule>(
        m_backendServerCore, 1, true, true, server, QtSocketAddress(QHostAddress(QHostAddress::Any), 0), false, true,
        passwordCheck);
    addModule(m_backendServer.data());
    m_masterServerClient = makeTrackedQObject<AppRemoteControlMasterServerClientModule>(true, m_coreModule);
    addModule(m_masterServerClient.data());
    onInitializeSelfBeforeFinished(true);
}

void AppRemoteControlServerModule::initializeSelfAfter(bool init)
{
    // The manager is created in this second step because it works on the sub-modules made in
    // initializeSelfBefore().
    if (init) {
        // Released here it goes at once, before the sub-modules stop; the
        // user interface's reference, dropped in the main thread, defers it.
        m_serverManager = QSharedPointer<AppRcServerManager>(
            trackQObject(new AppRcServerManager(m_appCore, m_coreModule, m_backendServer, m_masterServerClient,
                                                m_passwordKeeper)),
            [](AppRcServerManager* manager) {
                // The last reference may be dropped in another thread, where a direct delete would
                // race with slots running in the manager's thread.
                if (manager->thread() == QThread::currentThread())
                    delete manager;
                else
                    manager->deleteLater();
            });
        OMX_LOG_DEFAULT << RcServerModuleLog << "initialize(1) finished";
        onInitializeSelfAfterFinished(true);
        return;
    }
    m_masterServerClient.reset();
    m_backendServer.reset();
    clearModules();
    // Released after the backend server, whose password check was created over this keeper.
    m_passwordKeeper.reset();
    OMX_LOG_DEFAULT << RcServerModuleLog << "initialize(0) finished";
    onInitializeSelfAfterFinished(false);
}
