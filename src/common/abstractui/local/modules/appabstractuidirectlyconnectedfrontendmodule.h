/*
 * Declares the front-end variant that runs in the same process as the engine and takes shared
 * references to the core helper, network core, engine module and backend module, next to the
 * incoming-downloads handles its base class requires.
 */
#pragma once

#include "modules/appabstractuifrontendmodule.h"

class AppAbstractUiBackendModule;
class AppNetworkCore;
class CommonAppCoreHelper;
class DmCoreModule;

// "UiFrontend" over the engine of this process: the backend's services
// shared, the models over the engine's own keepers.
class AppAbstractUiDirectlyConnectedFrontendModule : public AppAbstractUiFrontendModule
{
    Q_OBJECT
public:
    AppAbstractUiDirectlyConnectedFrontendModule(QSharedPointer<CommonAppCoreHelper> coreHelper,
                                                 QSharedPointer<AppNetworkCore> networkCore,
                                                 QSharedPointer<DmCoreModule> engineModule,
                                                 QSharedPointer<AppAbstractUiBackendModule> backendModule,
                                                 AppUiIncomingDownloads incomingDownloads, QObject* parent = nullptr);
    ~AppAbstractUiDirectlyConnectedFrontendModule() override;

public slots:
    void initialize(bool init) override;

private:
    void create();
    void release();

    // Shared references keep these four alive for as long as the module holds them; whatever is
    // still set at destruction goes before the base class's UI objects.
    QSharedPointer<CommonAppCoreHelper> m_coreHelper;
    QSharedPointer<AppNetworkCore> m_networkCore;
    QSharedPointer<DmCoreModule> m_engineModule;
    QSharedPointer<AppAbstractUiBackendModule> m_backendModule;
};
