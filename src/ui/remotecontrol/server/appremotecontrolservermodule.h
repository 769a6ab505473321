/*
 * Declares the module that owns the server side of remote control and hands its parts out as
 * shared pointers. The parts are made during initialization and released on stop, so the getters
 * return null outside that span. The constructor only stores what they are built from.
 */
#pragma once

#include <QSharedPointer>

#include "app/qt/qtabstractcomplexmodule.h"
#include "appremotecontrolcoremodule.h"

class AppRcServerManager;
class AppRcServerPasswordKeeper;
class AppRemoteBackendServerCoreModule;
class AppRemoteBackendServerModule;
class AppRemoteControlMasterServerClientModule;

// The module "RemoteControlServer": the engine's TLS server for remote user
// interfaces with its password, the master connection in the server role,
// and the manager that decides when they run. Lives in the Network thread.
class AppRemoteControlServerModule : public QtAbstractComplexModule
{
    Q_OBJECT
public:
    AppRemoteControlServerModule(AppRemoteControlCoreModule::AppCoreSources appCore,
                                 QSharedPointer<AppRemoteBackendServerCoreModule> backendServerCore,
                                 QSharedPointer<AppRemoteControlCoreModule> coreModule, QObject* parent = nullptr);
    ~AppRemoteControlServerModule() override;

    // Set later than the other parts, in initializeSelfAfter(true), and cleared before them, so a
    // non-null manager means that the others exist too.
    QSharedPointer<AppRcServerManager> serverManager() const { return m_serverManager; }
    QSharedPointer<AppRcServerPasswordKeeper> passwordKeeper() const { return m_passwordKeeper; }
    QSharedPointer<AppRemoteBackendServerModule> backendServer() const { return m_backendServer; }
    QSharedPointer<AppRemoteControlMasterServerClientModule> masterServerClient() const
    {
        return m_masterServerClient;
    }

protected:
    void initializeSelfBefore(bool init) override;
    void initializeSelfAfter(bool init) override;

private:
    QSharedPointer<AppRcServerPasswordKeeper> m_passwordKeeper;
    QSharedPointer<AppRcServerManager> m_serverManager;
    // These three come from the constructor and outlast a stop, so that a further initialization
    // can build the parts from them again.
    AppRemoteControlCoreModule::AppCoreSources m_appCore;
    QSharedPointer<AppRemoteBackendServerCoreModule> m_backendServerCore;
    QSharedPointer<AppRemoteControlCoreModule> m_coreModule;
    QSharedPointer<AppRemoteBackendServerModule> m_backendServer;
    QSharedPointer<AppRemoteControlMasterServerClientModule> m_masterServerClient;
};
