/*
 * Builds the client side of an engine connection on one socket and tears it down again. Starting
 * creates the settings and requestors, then the processor that uses them, then the connection, and
 * last the keeper and helper that bring the socket up. Stopping runs in reverse and has two forms:
 * at once, or, after shutdownServer(true), only when the socket disconnects or a timer runs out.
 * Both forms end in finishDeinitialize(), which reports the stop as done. The work belongs to the
 * module's own thread; initialize() and shutdownServer() queue themselves there when called from
 * another one.
 */
#include "appremotebackendclientmodule.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include "app/qt/qtqobjectstracker.h"
#include "applaunchmode.h"
#include "appserverlauncher.h"
#include "lxipcmiscthingsclient.h"
#include "appremotebackendclientlxipcprocessor.h"
#include "inet/qt/download/uniteddownloadsmergeoptionschooser.h"
#include "qt/db/qtappsettingsinmemorymanager.h"
#include "qt/network/qttwowayignoresslcertificateerrorsrequestor.h"
#include "qt/network/qttwowaynetworkauthrequestor.h"
#include "qtabstractlxipcclienthelper.h"
#include "qtabstractserverlauncher.h"
#include "qtabstractsocket.h"
#include "qtabstractsocketlxipc.h"
#include "qtapplogstream.h"
#include "qtlxipcconnectionkeepalive.h"
#include "qtsocketconnectionkeeper.h"

namespace {
const char* const s_clientModuleLog = "[AppRemoteBackendClientModule]: ";
}

AppRemoteBackendClientModule::AppRemoteBackendClientModule(QObject* parent) : QtAbstractModule(parent)
{
}

AppRemoteBackendClientModule::AppRemoteBackendClientModule(QSharedPointer<AppLaunchMode> launchMode,
                                                           QSharedPointer<QtAbstractSocket> socket, int headerMode,
                                                           bool useCbor, bool keepAlive, bool localBackend,
                                                           bool requireAuthorization, QtSocketAddress serverAddress,
                                                           QThread* uiThread, QObject* parent)
    : QtAbstractModule(parent), m_launchMode(std::move(launchMode)), m_socket(std::move(socket)),
      m_headerMode(headerMode), m_useCbor(useCbor), m_keepAlive(keepAlive), m_localBackend(localBackend),
      m_requireAuthorization(requireAuthorization), m_serverAddress(std::move(serverAddress)), m_uiThread(uiThread)
{
}

AppRemoteBackendClientModule::~AppRemoteBackendClientModule() = default;

void AppRemoteBackendClientModule::initialize(bool init)
{
    // From another thread the call is only queued and returns before anything has happened, so
    // such a caller must wait for the module's running state to change and not rely on the return.
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(this, "initialize", Qt::QueuedConnection, Q_ARG(bool, init));
        return;
    }
    setInitializeRunning(true, init);
    OMX_LOG_DEFAULT << s_clientModuleLog << "initialize(" << (init ? 1 : 0) << ") started";
    // Without a socket both start and stop succeed at once, and the public pointers stay null.
    if (!m_socket) {
        OMX_LOG_DEFAULT << s_clientModuleLog << "initialize(" << (init ? 1 : 0) << ") finished";
        setInitializeRunning(false, init);
        return;
    }
    if (!init) {
        // The helper holds the socket, keeper, launcher and processor, so it is turned off and
        // released first; nothing should work on the connection while the rest is taken down.
        if (clientHelper)
            clientHelper->enable(false);
        clientHelper.reset();
        connectionKeeper.reset();
        launcher.reset();
        // Wait only if shutdownServer(true) was called before this stop and the socket is still
        // connected. In all other cases there is no disconnect worth waiting for.
        if (m_socket->isConnected() && m_waitForServerShutdown) {
            m_waitingForDisconnect = true;
            connect(m_socket.data(), &QtAbstractSocket::connectedStateChanged, this,
                    &AppRemoteBackendClientModule::onConnectedStateChanged, Qt::UniqueConnection);
            // A "shutdown" dropped behind shut gates or a hung engine must not
            // keep this process alive for ever.
            m_shutdownWaitTimer = new QTimer(this);
            m_shutdownWaitTimer->setSingleShot(true);
            connect(m_shutdownWaitTimer, &QTimer::timeout, this, &AppRemoteBackendClientModule::onShutdownWaitTimedOut);
            m_shutdownWaitTimer->start(m_shutdownWaitMs);
            // Returns with the initialise state still running. The processor and connection stay
            // alive during the wait, and finishDeinitialize() ends the state later.
            return;
        }
        m_socket->abort();
        finishDeinitialize();
        return;
    }

    // The order matters from here on: the processor takes these four objects, the connection takes
    // the processor, and the helper takes the keeper, launcher and processor.
    settings = makeTrackedQObject<QtAppSettingsInMemoryManager>();
    mergeOptionsChooser = makeTrackedQObject<UnitedDownloadsMergeOptionsChooser>();
    networkAuthRequestor = makeTrackedQObject<QtTwoWayNetworkAuthRequestor>();
    sslErrorsRequestor = makeTrackedQObject<QtTwoWayIgnoreSslCertificateErrorsRequestor>();
    processor = makeTrackedQObject<AppRemoteBackendClientLxIpcProcessor>(
        m_uiThread, m_localBackend, m_requireAuthorization, settings, mergeOptionsChooser, networkAuthRequestor,
        sslErrorsRequestor);
    connect(processor.data(), &QtAbstractLxIpcPart::readyStateChanged, this,
            &AppRemoteBackendClientModule::onProcessorReadyStateChanged);
    // The slot is connected before the state is read, and the first value is stored without a
    // signal. Later changes arrive through onProcessorReadyStateChanged().
    m_isReady.store(processor->isReady());
    connection = QSharedPointer<QtAbstractSocketLxIpc>(
        trackQObject(new QtAbstractSocketLxIpc(m_socket, processor, m_headerMode, m_useCbor)));
    // Raises the limit to 512 MiB, which leaves room for the 282 MB single message measured for an
    // older engine.
    connection->setTrustedMessageSizeLimit(engineMessageSizeLimit);
    if (m_keepAlive)
        keepAliveObject = makeTrackedQObject<QtLxIpcConnectionKeepAlive>(connection);
    // The launcher stays null in other launch modes, and the helper is then built without one. A
    // factory set by setLauncherFactory() takes the place of the default launcher.
    if (m_launchMode && m_launchMode->auxMode == 1) {
        launcher = m_launcherFactory ? m_launcherFactory()
                                     : QSharedPointer<QtAbstractServerLauncher>(makeTrackedQObject<AppServerLauncher>(true));
    }
    connectionKeeper = makeTrackedQObject<QtSocketConnectionKeeper>(m_socket);
    connectionKeeper->setServerAddress(m_serverAddress);
    clientHelper = makeTrackedQObject<QtAbstractLxIpcClientHelper>(m_socket, connectionKeeper, launcher, processor);
    // With an empty address all the objects exist but the helper is never enabled here, so the
    // module makes no attempt to connect by itself.
    if (!m_serverAddress.isEmpty())
        clientHelper->enable(true);
    OMX_LOG_DEFAULT << s_clientModuleLog << "initialize(1) finished";
    setInitializeRunning(false, true);
}

// The common end of each stop that has a socket. It drops the parts built by the start but keeps
// m_socket, so a later start builds new parts on the same socket.
void AppRemoteBackendClientModule::finishDeinitialize()
{
    if (m_shutdownWaitTimer) {
        // deleteLater() and not delete, because this can run inside the timer's own timeout
        // signal, by way of onShutdownWaitTimedOut().
        m_shutdownWaitTimer->deleteLater();
        m_shutdownWaitTimer = nullptr;
    }
    disconnect(m_socket.data(), &QtAbstractSocket::connectedStateChanged, this,
               &AppRemoteBackendClientModule::onConnectedStateChanged);
    processor.reset();
    keepAliveObject.reset();
    connection.reset();
    settings.reset();
    mergeOptionsChooser.reset();
    networkAuthRequestor.reset();
    sslErrorsRequestor.reset();
    OMX_LOG_DEFAULT << s_clientModuleLog << "initialize(0) finished";
    setInitializeRunning(false, false);
}

void AppRemoteBackendClientModule::onConnectedStateChanged(bool isConnected)
{
    // Only a disconnect during the wait counts. Clearing the flag below makes sure that the
    // timeout cannot finish the same stop a second time.
    if (isConnected || !m_waitingForDisconnect)
        return;
    m_waitingForDisconnect = false;
    finishDeinitialize();
}

void AppRemoteBackendClientModule::onShutdownWaitTimedOut()
{
    if (!m_waitingForDisconnect)
        return;
    // Cleared before abort(): if abort() reports the disconnect at once, onConnectedStateChanged()
    // finds the flag false and returns, so finishDeinitialize() runs once.
    m_waitingForDisconnect = false;
    OMX_LOG_DEFAULT << s_clientModuleLog << "the engine did not close the connection within " << m_shutdownWaitMs
                    << " ms of the shutdown request; aborting it";
    m_socket->abort();
    finishDeinitialize();
}

void AppRemoteBackendClientModule::onProcessorReadyStateChanged(bool isReady)
{
    // exchange() returns the old value, so a repeated report of the same state emits nothing:
    // true, true, false after an initial false gives two signals, not three.
    if (m_isReady.exchange(isReady) != isReady)
        emit readyStateChanged(isReady);
}

// To have the stop wait for the engine, call this with true before initialize(false); the stop
// reads the flag only once, when it begins.
void AppRemoteBackendClientModule::shutdownServer(bool waitForServerShutdownOnDeinitialize)
{
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(this, "shutdownServer", Qt::QueuedConnection,
                                  Q_ARG(bool, waitForServerShutdownOnDeinitialize));
        return;
    }
    // The stub module of the full shutdown records the wish even without a connection.
    m_waitForServerShutdown = waitForServerShutdownOnDeinitialize;
    if (!processor)
        return;
    // Turned off before the command goes out, so that the helper is no longer active when the
    // engine closes the connection.
    if (clientHelper)
        clientHelper->enable(false);
    processor->miscThingsClient->sendShutdownCommand();
}
