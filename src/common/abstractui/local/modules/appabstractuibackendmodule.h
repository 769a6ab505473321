#pragma once

#include "modules/appabstractuimodulebase.h"

#include <QWeakPointer>

class AbstractDownloadsModules;
class AbstractUiStoragesInfosManager;
class AppAbstractUiBackendAutoShutdownPreventer;
class AppNetworkCore;
class CommonAppCoreHelper;
class DmAppUserActionsManager;
class DmCoreModule;

// "UiBackend": the user interface's services over the engine of this
// process, made in one order by initialize(true) and dropped in exactly the
// reverse order by initialize(false). Main thread; reports no failure.
class AppAbstractUiBackendModule : public AppAbstractUiModuleBase
{
    Q_OBJECT
public:
    AppAbstractUiBackendModule(QWeakPointer<CommonAppCoreHelper> coreHelper, QWeakPointer<AppNetworkCore> networkCore,
                               QWeakPointer<AbstractDownloadsModules> engineDownloadsModules,
                               QWeakPointer<DmCoreModule> engineModule,
                               QWeakPointer<AbstractUiStoragesInfosManager> storagesInfosManager = {},
                               QObject* parent = nullptr);
    ~AppAbstractUiBackendModule() override;

    QSharedPointer<DmAppUserActionsManager> m_userActionsManager;
    QSharedPointer<AppAbstractUiBackendAutoShutdownPreventer> m_autoShutdownPreventer;

public slots:
    void initialize(bool init) override;

private:
    void create();
    void release();

    QWeakPointer<CommonAppCoreHelper> m_coreHelper;
    QWeakPointer<AppNetworkCore> m_networkCore;
    QWeakPointer<AbstractDownloadsModules> m_engineDownloadsModules;
    QWeakPointer<DmCoreModule> m_engineModule;
    QWeakPointer<AbstractUiStoragesInfosManager> m_storagesInfosManager;
};
