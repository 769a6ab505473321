#pragma once

#include <QSharedPointer>

#include "app/qt/qtabstractcomplexmodule.h"

class AppRcClientLoadManager;
class AppRcClientManager;
class AppRcPasswordsSqlTable;
class AppRemoteBackendClientModule;
class AppRemoteControlCoreModule;
class AppRemoteControlMasterServerClientModule;
class QThread;
struct AppLaunchMode;

// The module "RemoteControlClient": the master-server connection in the
// client role, a client socket that connects out or takes a reverse
// connection, the backend client module over it, and the managers that
// connect it and show the loading. Lives in the Network thread; the load
// manager in the user-interface thread.
class AppRemoteControlClientModule : public QtAbstractComplexModule
{
    Q_OBJECT
public:
    // What it reads of the application core.
    struct AppCoreSources
    {
        QSharedPointer<AppLaunchMode> launchMode;
        QSharedPointer<AppRcPasswordsSqlTable> passwords;
    };

    AppRemoteControlClientModule(const AppCoreSources& appCore, QSharedPointer<AppRemoteControlCoreModule> coreModule,
                                 QThread* uiThread, QObject* parent = nullptr);
    ~AppRemoteControlClientModule() override;

    QSharedPointer<AppRemoteControlMasterServerClientModule> masterServerClientModule;
    QSharedPointer<AppRemoteBackendClientModule> backendClientModule;
    QSharedPointer<AppRcClientManager> clientManager;
    QSharedPointer<AppRcClientLoadManager> loadManager;

signals:
    void hotRestartRequired();
    void cancelLoadRequested();

protected:
    void initializeSelfBefore(bool init) override;
    void initializeSelfAfter(bool init) override;

private slots:
    void onDisconnectedFromRemoteApp();
    void onReadyStateChanged(bool isReady);

private:
    AppCoreSources m_appCore;
    QSharedPointer<AppRemoteControlCoreModule> m_coreModule;
    QThread* m_uiThread = nullptr;
    bool m_wasReady = false;
};
