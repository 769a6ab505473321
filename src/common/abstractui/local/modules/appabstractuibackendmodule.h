#pragma once

#include "modules/appabstractuimodulebase.h"

#include <QWeakPointer>
#include <memory>

template <class T>
class AppObjectMadeOnThread;
class AbstractDownloadsModules;
class AbstractDownloadsTracker;
class AbstractUiStoragesInfosManager;
class AppAbstractUiBackendAutoShutdownPreventer;
class AppNetworkCore;
class CommonAppCoreHelper;
class DmAppUserActionsManager;
class DmCoreModule;

// "UiBackend": the user interface's services over the engine of this
// process, made in one order by initialize(true) and dropped in exactly the
// reverse order by initialize(false). Main thread; reports no failure.
// The downloads tracker's first pass over every download runs on a thread of
// its own; the tracker and the services made over it come at the end of
// initialize(true), or, where a frontend joins them later, when it calls
// joinTrackers() after its own passes over the list.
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

    // Before initialize(true): the trackers wait for joinTrackers().
    void setTrackersJoinedLater(bool later);
    // Waits for the tracker's pass and makes the services over it; once a start.
    void joinTrackers();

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
    std::unique_ptr<AppObjectMadeOnThread<AbstractDownloadsTracker>> m_downloadsTrackerMade;
    bool m_trackersJoinedLater = false;
};
