#pragma once

#include <QPointer>
#include <QSharedPointer>
#include <atomic>

#include "app/qt/qtabstractmodule.h"
#include "appfrontendclientfactory.h"
#include "qtsocketaddress.h"

class QIODevice;
class QtAbstractLxIpcClientHelper;
class QtAbstractServerLauncher;
class QtAbstractSocket;
class QtAbstractSocketLxIpc;
class QtSocketConnectionKeeper;

// The end of the connection to a running user interface that the browser
// host and a second vlt use. It keeps the socket connected and, with the
// launch flag, starts vlt when nobody serves.
class AppRemoteFrontendClientModule : public QtAbstractModule
{
    Q_OBJECT
public:
    using IdCounter = std::atomic<qint64>;

    AppRemoteFrontendClientModule(QSharedPointer<QtAbstractSocket> socket, int headerMode, bool useCbor,
                                  QtSocketAddress serverAddress, QSharedPointer<QtAppAbstractSettingsManager> settings,
                                  QSharedPointer<IdCounter> requestIdCounter, bool launchServerIfNeeded,
                                  QObject* parent = nullptr);
    ~AppRemoteFrontendClientModule() override;

    void initialize(bool init) override;
    bool isConnected() const;

    // A test's own program folder for the launcher.
    void setLauncherProgramFolder(const QString& folder) { m_launcherFolder = folder; }

    // Public, as the second instance hands its request to the processor and
    // asks "miscTasks" for the main window.
    AppFrontendClientFactory::Parts m_parts;
    QSharedPointer<QtAbstractSocketLxIpc> m_connection;
    QSharedPointer<QtAbstractServerLauncher> m_launcher;
    QSharedPointer<QtSocketConnectionKeeper> m_keeper;
    QSharedPointer<QtAbstractLxIpcClientHelper> m_clientHelper;

signals:
    void connectedStateChanged(bool connected);
    // After a write, nothing is left to write.
    void sentAllData();

protected slots:
    void connectSocketIODevice();
    void onSocketBytesWritten(qint64 bytes);

private:
    QSharedPointer<QtAbstractSocket> m_socket;
    int m_headerMode;
    bool m_useCbor;
    QtSocketAddress m_serverAddress;
    QSharedPointer<QtAppAbstractSettingsManager> m_settings;
    QSharedPointer<IdCounter> m_requestIdCounter;
    bool m_launchServerIfNeeded;
    QString m_launcherFolder;
    QPointer<QIODevice> m_device;
};
