/*
 * Connects as a client to a running user interface and tells its owner when the connection changes
 * and when all written data has left. Starting gets the parts from the shared client factory,
 * wraps the socket and the registry in a connection, and enables a helper that works with the
 * keeper and an optional launcher. Separately from that, the module follows the socket's current
 * QIODevice, which may be replaced, to watch its write buffer. Stopping releases the socket as
 * well, so an instance can be started only once.
 */
#include "appremotefrontendclientmodule.h"

#include <QIODevice>
#include <QThread>

#include "app/qt/qtqobjectstracker.h"
#include "appserverlauncher.h"
#include "inet/qt/download/abstractincomingdownloadsprocessor.h"
#include "qtabstractlxipcclienthelper.h"
#include "qtabstractsocket.h"
#include "qtabstractsocketlxipc.h"
#include "qtsocketconnectionkeeper.h"

AppRemoteFrontendClientModule::AppRemoteFrontendClientModule(QSharedPointer<QtAbstractSocket> socket, int headerMode,
                                                             bool useCbor, QtSocketAddress serverAddress,
                                                             QSharedPointer<QtAppAbstractSettingsManager> settings,
                                                             QSharedPointer<IdCounter> requestIdCounter,
                                                             bool launchServerIfNeeded, QObject* parent)
    : QtAbstractModule(parent), m_socket(std::move(socket)), m_headerMode(headerMode), m_useCbor(useCbor),
      m_serverAddress(std::move(serverAddress)), m_settings(std::move(settings)),
      m_requestIdCounter(std::move(requestIdCounter)), m_launchServerIfNeeded(launchServerIfNeeded)
{
    // Queued: whoever acts on the signal finds the connection's parts told
    // already, so a window request sent at once is not dropped.
    connect(m_socket.data(), &QtAbstractSocket::connectedStateChanged, this,
            &AppRemoteFrontendClientModule::connectedStateChanged, Qt::QueuedConnection);
    // The device can change during the socket's life, so the write watch moves to the new one each
    // time. The direct call below covers a device that exists already.
    connect(m_socket.data(), &QtAbstractSocket::ioDeviceChanged, this,
            &AppRemoteFrontendClientModule::connectSocketIODevice);
    connectSocketIODevice();
}

AppRemoteFrontendClientModule::~AppRemoteFrontendClientModule() = default;

bool AppRemoteFrontendClientModule::isConnected() const
{
    return m_socket && m_socket->isConnected();
}

void AppRemoteFrontendClientModule::connectSocketIODevice()
{
    // m_device is a QPointer and turns null when the device is deleted, so only a device that
    // still exists is disconnected. Without this step an old device would go on reporting writes.
    if (m_device)
        disconnect(m_device, nullptr, this, nullptr);
    m_device = m_socket ? m_socket->ioDevice() : nullptr;
    if (m_device)
        connect(m_device, &QIODevice::bytesWritten, this, &AppRemoteFrontendClientModule::onSocketBytesWritten);
}

void AppRemoteFrontendClientModule::onSocketBytesWritten(qint64)
{
    QIODevice* device = m_socket ? m_socket->ioDevice() : nullptr;
    // bytesWritten comes for each part written. With 100 bytes waiting, a first write of 60 leaves
    // 40 and stays silent; the next one, of 40, leaves 0 and emits the signal.
    if (device && device->bytesToWrite() == 0)
        emit sentAllData();
}

void AppRemoteFrontendClientModule::initialize(bool init)
{
    if (QThread::currentThread() != thread())
    {
        QMetaObject::invokeMethod(this, "initialize", Qt::QueuedConnection, Q_ARG(bool, init));
        return;
    }
    setInitializeRunning(true, init);
    // A start without a socket falls through both branches: it builds nothing and is still
    // reported as finished.
    if (init && m_socket)
    {
        const auto& factory = AppFrontendClientFactory::instance();
        if (factory.create)
            m_parts = factory.create(m_settings, m_requestIdCounter, 1);
        // Without a registry there is nothing to serve the connection, so no helper is made and
        // the socket is left alone.
        if (m_parts.registry)
        {
            m_connection =
                makeTrackedQObject<QtAbstractSocketLxIpc>(m_socket, m_parts.registry, m_headerMode, m_useCbor);
            // Without the flag m_launcher stays null, and the helper gets no means to start a
            // program.
            if (m_launchServerIfNeeded)
            {
                auto launcher = makeTrackedQObject<AppServerLauncher>(false);
                // The folder is read only here, so setLauncherProgramFolder() must be called
                // before the start.
                if (!m_launcherFolder.isEmpty())
                    launcher->setProgramFolder(m_launcherFolder);
                m_launcher = launcher;
            }
            m_keeper = makeTrackedQObject<QtSocketConnectionKeeper>(m_socket);
            m_keeper->setServerAddress(m_serverAddress);
            m_clientHelper = makeTrackedQObject<QtAbstractLxIpcClientHelper>(m_socket, m_keeper, m_launcher,
                                                                              m_parts.registry);
            m_clientHelper->enable(true);
        }
    }
    else if (!init)
    {
        // The helper goes first, so that it does not act on the disconnect that abort() below
        // causes.
        if (m_clientHelper)
            m_clientHelper->enable(false);
        m_clientHelper.reset();
        m_launcher.reset();
        if (m_socket)
            m_socket->abort();
        m_connection.reset();
        m_keeper.reset();
        // Released after the connection, which was built on the registry in these parts.
        m_parts = {};
        // From now on isConnected() returns false.
        m_socket.reset();
    }
    setInitializeRunning(false, init);
}
