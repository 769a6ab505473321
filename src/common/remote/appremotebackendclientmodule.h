#pragma once

#include <atomic>
#include <functional>
#include <QSharedPointer>

#include "app/qt/qtabstractmodule.h"
#include "qtsocketaddress.h"

class AppRemoteBackendClientLxIpcProcessor;
class QThread;
class QTimer;
class QtAbstractLxIpcClientHelper;
class QtAbstractServerLauncher;
class QtAbstractSocket;
class QtAbstractSocketLxIpc;
class QtAppSettingsInMemoryManager;
class QtLxIpcConnectionKeepAlive;
class QtSocketConnectionKeeper;
class QtTwoWayIgnoreSslCertificateErrorsRequestor;
class QtTwoWayNetworkAuthRequestor;
class UnitedDownloadsMergeOptionsChooser;
struct AppLaunchMode;

// The user interface's connection to an engine that runs in another process:
// keeps the socket connected (starting the engine where it may) and builds
// the root part whose client parts hold the engine's records.
class AppRemoteBackendClientModule : public QtAbstractModule
{
    Q_OBJECT
public:
    using LauncherFactory = std::function<QSharedPointer<QtAbstractServerLauncher>()>;
    // How long a stop waits for a shut-down engine to close the connection.
    static constexpr int defaultShutdownWaitMs = 10000;
    // An engine sends its snapshots in batches of at most 32 MiB, but an older
    // one answers with all its records in one message: 100,000 persistent
    // records measured 282 MB as QDataStream (108 MB as CBOR).
    static constexpr qint64 engineMessageSizeLimit = qint64(512) * 1024 * 1024;

    // A module with no socket: it never connects.
    explicit AppRemoteBackendClientModule(QObject* parent = nullptr);
    AppRemoteBackendClientModule(QSharedPointer<AppLaunchMode> launchMode, QSharedPointer<QtAbstractSocket> socket,
                                 int headerMode, bool useCbor, bool keepAlive, bool localBackend,
                                 bool requireAuthorization, QtSocketAddress serverAddress, QThread* uiThread,
                                 QObject* parent = nullptr);
    ~AppRemoteBackendClientModule() override;

    void initialize(bool init) override;
    bool isReady() const { return m_isReady.load(); }
    bool waitsForServerShutdown() const { return m_waitForServerShutdown; }
    QSharedPointer<QtAbstractSocket> socket() const { return m_socket; }

    // The engine launcher made when the launch mode asks for one (its
    // auxiliary mode is 1).
    void setLauncherFactory(LauncherFactory factory) { m_launcherFactory = std::move(factory); }
    // For tests: the bound of the wait for a shut-down engine.
    void setShutdownWaitMs(int ms) { m_shutdownWaitMs = ms; }

    QSharedPointer<QtAppSettingsInMemoryManager> settings;
    QSharedPointer<UnitedDownloadsMergeOptionsChooser> mergeOptionsChooser;
    QSharedPointer<QtTwoWayNetworkAuthRequestor> networkAuthRequestor;
    QSharedPointer<QtTwoWayIgnoreSslCertificateErrorsRequestor> sslErrorsRequestor;
    QSharedPointer<AppRemoteBackendClientLxIpcProcessor> processor;
    QSharedPointer<QtAbstractSocketLxIpc> connection;
    QSharedPointer<QtLxIpcConnectionKeepAlive> keepAliveObject;
    QSharedPointer<QtAbstractServerLauncher> launcher;
    QSharedPointer<QtSocketConnectionKeeper> connectionKeeper;
    QSharedPointer<QtAbstractLxIpcClientHelper> clientHelper;

signals:
    void readyStateChanged(bool isReady);

public slots:
    // Asks the connected engine process to shut down; with true a later stop
    // waits (bounded) for the engine to close the connection.
    virtual void shutdownServer(bool waitForServerShutdownOnDeinitialize);

private slots:
    void onProcessorReadyStateChanged(bool isReady);
    void onConnectedStateChanged(bool isConnected);
    void onShutdownWaitTimedOut();

private:
    void finishDeinitialize();

    QSharedPointer<AppLaunchMode> m_launchMode;
    QSharedPointer<QtAbstractSocket> m_socket;
    int m_headerMode = 0;
    bool m_useCbor = false;
    bool m_keepAlive = false;
    bool m_localBackend = true;
    bool m_requireAuthorization = false;
    QtSocketAddress m_serverAddress;
    QThread* m_uiThread = nullptr;
    LauncherFactory m_launcherFactory;
    int m_shutdownWaitMs = defaultShutdownWaitMs;
    QTimer* m_shutdownWaitTimer = nullptr;

    std::atomic<bool> m_isReady {false};
    bool m_waitForServerShutdown = false;
    bool m_waitingForDisconnect = false;
};
