/*
 * Runs one listening server through its life: start, optional switching on and off, and an orderly
 * stop. Starting builds the LxIpc server, the connection state and the shutdown preventer over the
 * same server object, then listens unless listening waits for enable. Stopping closes the
 * listener, lets the connected peers go and drops the objects once the last one has left. The core
 * module has to be initialised first, since its registry is taken at start.
 */
#include "appremotebackendservermodule.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "app/qt/qtqobjectstracker.h"
#include "appremotebackendlxipcprocessorsmanager.h"
#include "appremotebackendserverlxipc.h"
#include "appremotebackendservercoremodule.h"
#include "qtabstractserver.h"
#include "qtabstractserverstate.h"
#include "qtapplogstream.h"
#include "qt/misc/qtlocalserverpath.h"
#include "qtpasswordcheck.h"

namespace {
const char* const s_serverModuleLog = "[AppRemoteBackendServerModule]: ";
}

AppRemoteBackendServerModule::AppRemoteBackendServerModule(
    QSharedPointer<AppRemoteBackendServerCoreModule> coreModule, int headerMode, bool useCbor, bool keepAlive,
    QSharedPointer<QtAbstractServer> server, QtSocketAddress address, bool localPeer, bool listenOnlyWhenEnabled,
    QSharedPointer<QtPasswordCheck> passwordCheck, QObject* parent)
    : QtAbstractModule(parent), m_coreModule(std::move(coreModule)), m_headerMode(headerMode), m_useCbor(useCbor),
      m_keepAlive(keepAlive), m_server(std::move(server)), m_address(std::move(address)), m_localPeer(localPeer),
      m_listenOnlyWhenEnabled(listenOnlyWhenEnabled), m_passwordCheck(std::move(passwordCheck)),
      m_enabled(!listenOnlyWhenEnabled)
{
}

AppRemoteBackendServerModule::~AppRemoteBackendServerModule() = default;

QString AppRemoteBackendServerModule::localServerName()
{
    return QtLocalServerPath::userScopedName(QStringLiteral("5111C402-D3A5-432D-9B27-E866F76EC60F"));
}

// Takes effect only if called before initialize(true), which hands both values to the new
// preventer.
void AppRemoteBackendServerModule::setPreventerClock(AppRemoteServerAutoShutdownPreventer::Clock clock,
                                                     int firstCheckDelayMs)
{
    m_preventerClock = std::move(clock);
    m_preventerFirstCheckMs = firstCheckDelayMs;
}

void AppRemoteBackendServerModule::initialize(bool init)
{
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(this, "initialize", Qt::QueuedConnection, Q_ARG(bool, init));
        return;
    }
    setInitializeRunning(true, init);
    OMX_LOG_DEFAULT << s_serverModuleLog << "initialize(" << (init ? 1 : 0) << ") started";
    if (!init) {
        if (m_enabled && m_server)
            m_server->close();
        // Connected before closing, so the signal can't be missed. The queued connection matters:
        // finishDeinitialize drops lxIpcServer, which must not happen while that object is still
        // emitting.
        if (lxIpcServer && lxIpcServer->hasConnections()) {
            // Each peer is let go in the orderly way; the run ends with the last one.
            connect(lxIpcServer.data(), &QtAbstractServerLxIpc::allConnectionsClosed, this,
                    &AppRemoteBackendServerModule::finishDeinitialize, Qt::QueuedConnection);
            lxIpcServer->closeAllConnections(false);
            return;
        }
        finishDeinitialize();
        return;
    }

    lxIpcServer = makeTrackedQObject<AppRemoteBackendServerLxIpc>(m_server, m_headerMode, m_useCbor, m_keepAlive,
                                                                  m_localPeer, m_coreModule->processorsManager,
                                                                  m_passwordCheck);
    m_serverState = makeTrackedQObject<QtAbstractServerState>(m_server);
    m_preventer = makeTrackedQObject<AppRemoteServerAutoShutdownPreventer>(m_serverState, m_preventerClock,
                                                                           m_preventerFirstCheckMs);
    // A failed listen is recorded but does not end the run early: the module still reports it
    // finished, so callers check initFailed as well, and initialize(false) still cleans up.
    if (!m_listenOnlyWhenEnabled && !m_server->listen(m_address)) {
        const QString description = QCoreApplication::translate("AppRemoteBackendServerModule",
                                                                 "App backend's server listen failed.") +
                                    QLatin1Char('\n') + QCoreApplication::translate("AppRemoteBackendServerModule", "Error") +
                                    QStringLiteral(": ") + m_server->errorString();
        OMX_LOG_DEFAULT << s_serverModuleLog << "listen failed: " << m_server->errorString();
        setInitFailed(true,
                      AbstractError(1, "GenericError", "appremotebackendservermodule,81", description.toStdString()),
                      false);
    }
    OMX_LOG_DEFAULT << s_serverModuleLog << "initialize(1) finished";
    setInitializeRunning(false, true);
}

// Releases in the reverse order of creation, as the preventer watches the state and the state is
// made over the server. m_server came from the constructor and is not made again, so a module
// serves for one run only.
void AppRemoteBackendServerModule::finishDeinitialize()
{
    if (lxIpcServer)
        disconnect(lxIpcServer.data(), nullptr, this, nullptr);
    m_preventer.reset();
    m_serverState.reset();
    lxIpcServer.reset();
    m_server.reset();
    OMX_LOG_DEFAULT << s_serverModuleLog << "initialize(0) finished";
    setInitializeRunning(false, false);
}

void AppRemoteBackendServerModule::enable(bool value)
{
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(this, "enable", Qt::QueuedConnection, Q_ARG(bool, value));
        return;
    }
    // A module that listens from the start ignores this call, and a repeated value changes
    // nothing.
    if (!m_listenOnlyWhenEnabled || value == m_enabled)
        return;
    OMX_LOG_DEFAULT << s_serverModuleLog << "enable: " << (value ? 1 : 0);
    m_enabled = value;
    if (value) {
        resetListen();
        return;
    }
    // The listener closes first so no new peer arrives while the present ones are let go.
    // lxIpcServer itself stays, ready for the next enable(true).
    if (m_server)
        m_server->close();
    if (lxIpcServer)
        lxIpcServer->closeAllConnections(false);
}

void AppRemoteBackendServerModule::resetListen()
{
    if (!m_enabled || m_address.isEmpty() || !m_server)
        return;
    if (m_server->isListening())
        m_server->close();
    // A failure is only logged and m_enabled stays true, so another enable(true) returns early; a
    // retry takes resetListen or switching off and on.
    if (!m_server->listen(m_address))
        OMX_LOG_DEFAULT << s_serverModuleLog << "listen has failed: " << m_server->serverError();
}
