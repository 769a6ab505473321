#pragma once

#include <QWeakPointer>

#include "modules/appabstractuifrontendmodule.h"

class AppNetworkCore;
class AppRemoteBackendClientModule;
class CommonAppCoreHelper;

// "UiFrontend" over an engine in another process: the keepers are the client
// processor's mirrors, the UI services the remote objects of its parts, and
// the trackers and settings helpers are made here over the mirrors.
class AppAbstractUiLxIpcConnectedFrontendModule : public AppAbstractUiFrontendModule
{
    Q_OBJECT
public:
    AppAbstractUiLxIpcConnectedFrontendModule(QSharedPointer<CommonAppCoreHelper> coreHelper,
                                              QSharedPointer<AppNetworkCore> networkCore,
                                              QWeakPointer<AppRemoteBackendClientModule> backendClientModule,
                                              QSharedPointer<AppAbstractUiFrontendAsyncLoadManager> loadManager,
                                              AppUiIncomingDownloads incomingDownloads, QObject* parent = nullptr);
    ~AppAbstractUiLxIpcConnectedFrontendModule() override;

public slots:
    void initialize(bool init) override;

private:
    void create();
    void release();

    QSharedPointer<CommonAppCoreHelper> m_coreHelper;
    QSharedPointer<AppNetworkCore> m_networkCore;
    // The module chain keeps the client module alive around this one.
    QWeakPointer<AppRemoteBackendClientModule> m_backendClientModule;
};
