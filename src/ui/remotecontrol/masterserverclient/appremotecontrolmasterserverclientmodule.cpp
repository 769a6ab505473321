/*
 * Builds, drives and tears down the TLS connection to the master server. On initialize(true),
 * start creates a fresh chain: socket, message processor, LxIpc layer, keep-alive, keeper and the
 * driver that enable and forceConnect act on. Stopping releases that chain in initialize(false),
 * but may have to wait for the socket's disconnect signal before finishStop completes it. A null
 * m_processor is what tells onConnectedStateChanged that a stop is under way.
 */
#include "appremotecontrolmasterserverclientmodule.h"

#include "app/qt/qtqobjectstracker.h"
#include "appremotecontrolcoremodule.h"
#include "apprcmasterserveraddress.h"
#include "apprcmasterserverclientlxipcprocessor.h"
#include "qtabstractlxipcclienthelper.h"
#include "qtabstractsocketlxipc.h"
#include "qtapplogstream.h"
#include "qtdeletelater.h"
#include "qtlxipcconnectionkeepalive.h"
#include "qtsocketconnectionkeeper.h"
#include "qtsslsocket.h"

#include <QSslSocket>

AppRemoteControlMasterServerClientModule::AppRemoteControlMasterServerClientModule(
    bool serverRole, QSharedPointer<AppRemoteControlCoreModule> coreModule, QObject* parent)
    : QtAbstractModule(parent), m_serverRole(serverRole), m_coreModule(std::move(coreModule))
{
}

AppRemoteControlMasterServerClientModule::~AppRemoteControlMasterServerClientModule() = default;

void AppRemoteControlMasterServerClientModule::initialize(bool init)
{
    setInitializeRunning(true, init);
    OMX_LOG_DEFAULT << "[AppRemoteControlMasterServerClientModule]: initialize(" << int(init) << ") started";
    if (init) {
        start();
        OMX_LOG_DEFAULT << "[AppRemoteControlMasterServerClientModule]: initialize(1) finished";
        setInitializeRunning(false, true);
        return;
    }
    // The driver is switched off before the objects it works with are released.
    if (m_driver) {
        m_driver->enable(false);
        m_driver.reset();
    }
    m_keeper.reset();
    m_keepAlive.reset();
    m_lxIpc.reset();
    m_processor.reset();
    // abort may emit the disconnect signal inside the call, in which case onConnectedStateChanged
    // has run finishStop and m_socket is null; running it again would report the end of the stop
    // twice.
    if (m_socket && m_socket->isConnected()) {
        // The step ends once the socket tells it has gone.
        m_socket->abort();
        // Finished in the signal already, or still waiting for it.
        if (!m_socket || m_socket->isConnected())
            return;
    }
    // Reached when there was no connection to wait for, or when abort ended it without finishStop
    // having run.
    finishStop();
}

void AppRemoteControlMasterServerClientModule::start()
{
    auto ssl = QtDeleteLater::share(trackQObject(new QSslSocket));
    if (m_coreModule)
        m_coreModule->setupSslSocket(ssl.data(), false);
    auto socket = QtDeleteLater::share(trackQObject(new QtSslSocket(ssl)));
    m_socket = socket;
    connect(socket.data(), &QtAbstractSocket::connectedStateChanged, this,
            &AppRemoteControlMasterServerClientModule::onConnectedStateChanged);
    connect(socket.data(), &QtAbstractSocket::errorOccurred, this,
            &AppRemoteControlMasterServerClientModule::onSocketError);
    m_unreachableLogged = false;
    m_processor = makeTrackedQObject<AppRcMasterServerClientLxIpcProcessor>(m_serverRole, m_coreModule);
    m_lxIpc = makeTrackedQObject<QtAbstractSocketLxIpc>(m_socket, m_processor, HeaderMode, true);
    m_keepAlive = makeTrackedQObject<QtLxIpcConnectionKeepAlive>(m_lxIpc);
    const auto notResponding = m_keepAlive->notResponding();
    // Weak references keep this connection from holding the socket or the switch alive; with the
    // socket as context object it also ends when the socket is destroyed. Only switching on
    // aborts, not switching back off.
    connect(notResponding.data(), &QtToggleSwitchObject::switchedOnChanged, socket.data(),
            [weakSocket = m_socket.toWeakRef(), weakSwitch = notResponding.toWeakRef()] {
                const auto s = weakSocket.toStrongRef();
                const auto sw = weakSwitch.toStrongRef();
                if (s && sw && sw->isSwitchedOn())
                    s->abort();
            });
    m_keeper = makeTrackedQObject<QtSocketConnectionKeeper>(m_socket);
    m_keeper->setServerAddress(QtSocketAddress(AppRcMasterServerAddress::host(), AppRcMasterServerAddress::port(),
                                               QString::fromLatin1(AppRcMasterServerAddress::PeerName)));
    m_keeper->setReconnectDelays(MinReconnectDelayMs, MaxReconnectDelayMs);
    m_driver = makeTrackedQObject<QtAbstractLxIpcClientHelper>(m_socket, m_keeper, nullptr, m_processor);
}

void AppRemoteControlMasterServerClientModule::finishStop()
{
    // Others may still hold the pointer that socket() gave them, so the socket can outlive this
    // reset and must no longer call back here.
    if (m_socket)
        disconnect(m_socket.data(), nullptr, this, nullptr);
    m_socket.reset();
    OMX_LOG_DEFAULT << "[AppRemoteControlMasterServerClientModule]: initialize(0) finished";
    setInitializeRunning(false, false);
}

void AppRemoteControlMasterServerClientModule::enable(bool value)
{
    // Before initialize(true) and after a stop there is no driver, and the request is dropped, not
    // remembered.
    if (!m_driver)
        return;
    m_driver->enable(value);
    // A connection attempt still in progress is aborted as well, or it could complete after the
    // switch-off.
    if (!value && m_socket && (m_socket->isConnected() || m_socket->isConnecting()))
        m_socket->abort();
}

void AppRemoteControlMasterServerClientModule::forceConnect()
{
    if (m_driver)
        m_driver->forceConnect();
}

void AppRemoteControlMasterServerClientModule::onConnectedStateChanged(bool connected)
{
    if (connected && m_unreachableLogged) {
        m_unreachableLogged = false;
        OMX_LOG_DEFAULT << "[AppRemoteControlMasterServerClientModule]: the master server answers again";
    }
    // During normal running m_processor is set, so a lost connection does not end the module and
    // the keeper can reconnect.
    if (isInitializeRunning() && !connected && !m_processor)
        finishStop();
}

void AppRemoteControlMasterServerClientModule::onSocketError(const AbstractError& err)
{
    // One line per outage: skipped once logged, while stopping (no keeper) and for errors on a
    // connection that is still up.
    if (m_unreachableLogged || !m_keeper || (m_socket && m_socket->isConnected()))
        return;
    m_unreachableLogged = true;
    OMX_LOG_DEFAULT << "[AppRemoteControlMasterServerClientModule]: the master server "
                    << AppRcMasterServerAddress::host() << ":" << AppRcMasterServerAddress::port()
                    << " cannot be reached (" << errorToText(err) << "); retried from " << MinReconnectDelayMs / 1000
                    << " s to every " << MaxReconnectDelayMs / 1000 << " s";
}
