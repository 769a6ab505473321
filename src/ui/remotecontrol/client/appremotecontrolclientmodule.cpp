/*
 * Builds the client side of remote control in two steps and takes it down in two. The first step
 * creates the master-server module, the socket with its direct and reverse paths, and the backend
 * module over it; the second adds the managers that need those modules. On the way down the
 * managers go first and the modules after them. While running, it remembers whether the backend
 * was ever ready and uses that to decide if a lost connection calls for a restart.
 */
#include "appremotecontrolclientmodule.h"

#include "app/qt/qtqobjectstracker.h"
#include "applaunchmode.h"
#include "apprcclientloadmanager.h"
#include "apprcclientmanager.h"
#include "appremotebackendclientmodule.h"
#include "appremotecontrolcoremodule.h"
#include "appremotecontrolmasterserverclientmodule.h"
#include "qtadvancedclientsocket.h"
#include "qtapplogstream.h"
#include "qtsocketaddress.h"
#include "qtsslserver.h"
#include "qtsslsocket.h"

#include <QSslSocket>
#include <QThread>

namespace {

const char* const RcClientModuleLog = "[AppRemoteControlClientModule]: ";

// Deleted at once in its own thread, later from any other.
template <class T>
QSharedPointer<T> threadAwareShared(T* object)
{
    return QSharedPointer<T>(object, [](T* o) {
        // Deleting a QObject from a foreign thread can collide with an event being delivered to
        // it. deleteLater() leaves the work to the object's own event loop, which must still run
        // for the deletion to happen.
        if (o->thread() == QThread::currentThread())
            delete o;
        else
            o->deleteLater();
    });
}

} // namespace

AppRemoteControlClientModule::AppRemoteControlClientModule(const AppCoreSources& appCore,
                                                           QSharedPointer<AppRemoteControlCoreModule> coreModule,
                                                           QThread* uiThread, QObject* parent)
    : QtAbstractComplexModule(parent), m_appCore(appCore), m_coreModule(std::move(coreModule)), m_uiThread(uiThread)
{
}

AppRemoteControlClientModule::~AppRemoteControlClientModule() = default;

void AppRemoteControlClientModule::initializeSelfBefore(bool init)
{
    OMX_LOG_DEFAULT << RcClientModuleLog << "initialize(" << int(init) << ") started";
    if (!init) {
        // Nothing may react to the stopping sub-modules.
        loadManager.reset();
        // The load manager may still exist here, as its deletion can be queued to the
        // user-interface thread. It was given weak references only.
        clientManager.reset();
        onInitializeSelfBeforeFinished(false);
        return;
    }
    masterServerClientModule = QSharedPointer<AppRemoteControlMasterServerClientModule>(
        trackQObject(new AppRemoteControlMasterServerClientModule(false, m_coreModule)));
    // Registered by raw pointer; the shared pointer member remains the owner.
    addModule(masterServerClientModule.data());

    // The factory holds its own reference to the core module, so it does not depend on this object
    // when a reverse connection comes in later.
    const auto core = m_coreModule;
    // The remote engine must present a certificate of the remote-control authority.
    auto factory = [core]() -> QSslSocket* {
        auto* socket = new QSslSocket;
        // In a reverse connection this side is the TLS server, where Qt by default merely asks for
        // the peer's certificate and goes on without one. VerifyPeer makes it compulsory.
        socket->setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (core)
            core->setupSslSocket(socket, true);
        return socket;
    };
    // deleteLater() lets the last reference be dropped even inside one of the socket's own
    // signals.
    auto ssl = QSharedPointer<QSslSocket>(trackQObject(new QSslSocket), &QObject::deleteLater);
    if (core)
        core->setupSslSocket(ssl.data(), false);
    auto* reverseServer = trackQObject(new QtSslServer(factory, {}));
    auto* direct = trackQObject(new QtSslSocket(ssl));
    auto socket = QSharedPointer<QtAdvancedClientSocket>(
        trackQObject(new QtAdvancedClientSocket(QtAdvancedClientSocket::SocketPtr(direct),
                                                QtAdvancedClientSocket::ServerPtr(reverseServer))),
        &QObject::deleteLater);

    backendClientModule = threadAwareShared(trackQObject(new AppRemoteBackendClientModule(
        m_appCore.launchMode, socket, 1, true, true, false, true, QtSocketAddress(), m_uiThread)));
    addModule(backendClientModule.data());
    onInitializeSelfBeforeFinished(true);
}

void AppRemoteControlClientModule::initializeSelfAfter(bool init)
{
    if (!init) {
        backendClientModule.reset();
        masterServerClientModule.reset();
        clearModules();
        OMX_LOG_DEFAULT << RcClientModuleLog << "initialize(0) finished";
        onInitializeSelfAfterFinished(false);
        return;
    }
    connect(backendClientModule.data(), &AppRemoteBackendClientModule::readyStateChanged, this,
            &AppRemoteControlClientModule::onReadyStateChanged);
    // Assigned rather than combined with the old value, so a true left by an earlier run is
    // cleared.
    m_wasReady = backendClientModule->isReady();
    clientManager = AppRcClientManager::create(m_appCore.passwords, m_coreModule, backendClientModule,
                                               masterServerClientModule);
    connect(clientManager.data(), &AppRcClientManager::disconnectedFromRemoteApp, this,
            &AppRemoteControlClientModule::onDisconnectedFromRemoteApp);
    loadManager = threadAwareShared(trackQObject(
        new AppRcClientLoadManager(backendClientModule.toWeakRef(), clientManager.toWeakRef())));
    // The move must come from the thread the object is in now, and the object must have no parent.
    // Signals between it and this module are queued from then on.
    if (m_uiThread)
        loadManager->moveToThread(m_uiThread);
    connect(loadManager.data(), &AppRcClientLoadManager::cancelLoadRequested, this,
            &AppRemoteControlClientModule::cancelLoadRequested);
    OMX_LOG_DEFAULT << RcClientModuleLog << "initialize(1) finished";
    onInitializeSelfAfterFinished(true);
}

void AppRemoteControlClientModule::onReadyStateChanged(bool isReady)
{
    // Only ever set here: the backend may already report not ready when the disconnection arrives,
    // and that must not erase the fact that it once was.
    if (isReady)
        m_wasReady = true;
}

void AppRemoteControlClientModule::onDisconnectedFromRemoteApp()
{
    // An attempt that fails before the backend was ready asks for no restart; a connection lost
    // after that does.
    if (m_wasReady)
        emit hotRestartRequired();
}
