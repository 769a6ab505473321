/*
 * Fills the frontend's members when the user interface and the engine share one process. Many are
 * the engine's or the backend module's own objects, shared by pointer; the others, such as the
 * downloads model, the statistics and the tag helpers, are made here over them. create() first
 * takes what the engine offers, builds the model, then joins the backend's trackers and builds
 * what needs them. release() undoes this in reverse, and the backend has to be initialized before
 * this module and released after it.
 */
#include "modules/appabstractuidirectlyconnectedfrontendmodule.h"

#include "app/qt/qtqobjectstracker.h"
#include "qt/network/qttwowaynetworkauthrequestor.h"
#include "appnetworkcore.h"
#include "appsettingsmanager.h"
#include "commonappcorehelper.h"
#include "downloads/abstractuidownloadsinfos.h"
#include "downloads/abstractuidownloadsinfos3.h"
#include "downloads/abstractuidownloadspreviewsinfos.h"
#include "engine/dmcoredownloadsmodule.h"
#include "engine/dmcoremodule.h"
#include "frontend/appabstractuidirectlyconnectedfrontendasyncloadmanager.h"
#include "frontend/appabstractuisettingsapply.h"
#include "inet/qt/download/abstractdownloadserrorsreportsmanager.h"
#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"
#include "inet/qt/download/manager/abstractdownloadmanagerkpi.h"
#include "inet/qt/download/manager/abstractdownloadsinfos3keeperincache.h"
#include "inet/qt/download/manager/abstractdownloadsstatskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "inet/qt/download/manager/downloadsmanagerdownloadsinfoschanger.h"
#include "inet/qt/download/manager/parentswithchilddownloadssumminfomanager.h"
#include "inet/qt/download/services/abstractdownloadsinfosflagstracker.h"
#include "inet/qt/download/services/abstractdownloadspreviewsinfoskeeper.h"
#include "inet/qt/download/services/abstractdownloadsruntimeinfosflagstracker.h"
#include "inet/qt/download/services/defaultdownloadoptionsmanager.h"
#include "inet/qt/download/services/downloadserrorsreportsashttppostjsonmanager.h"
#include "local/modules/appabstractuibackendmodule.h"
#include "models/abstractuidownloadsmodel.h"
#include "models/abstractuidownloadsmodeltracker.h"
#include "power/localuidownloadspowermanagement.h"
#include "qt/db/preview/itemspreviewskeeperinsqldb.h"
#include "qt/db/qtappmiscdatacachedsqltable.h"
#include "qt/misc/qttoggleswitchmirrorobject.h"
#include "qt/network/qttwowayignoresslcertificateerrorsrequestor.h"
#include "qt/network/qtnetworkonlinestatemonitor2.h"
#include "qt/network/qtusingallowednetworkmonitor.h"
#include "qt/preview/images/qtfilesassociatedicons.h"
#include "qt/preview/localitemspreviewsasyncprovider.h"
#include "tags/abstractuidownloadstagshelper.h"
#include "tags/abstractuidownloadstagsmanagerhelper.h"
#include "tags/localuidownloadstagsmanager.h"
#include "trackers/abstractuidownloadslogics.h"
#include "trackers/abstractuidownloadsspeedtracker.h"
#include "trackers/abstractuidownloadsstats.h"
#include "trackers/abstractuidownloadstracker.h"
#include "trafficusagemodessettings.h"

// The core, network, engine and backend modules are held by strong pointers, where the backend
// module holds its own weakly. They stay alive as long as this object does, even after
// initialize(false), so create() and release() can rely on them.
AppAbstractUiDirectlyConnectedFrontendModule::AppAbstractUiDirectlyConnectedFrontendModule(
    QSharedPointer<CommonAppCoreHelper> coreHelper, QSharedPointer<AppNetworkCore> networkCore,
    QSharedPointer<DmCoreModule> engineModule, QSharedPointer<AppAbstractUiBackendModule> backendModule,
    AppUiIncomingDownloads incomingDownloads, QObject* parent)
    : AppAbstractUiFrontendModule(std::move(incomingDownloads), parent), m_coreHelper(std::move(coreHelper)),
      m_networkCore(std::move(networkCore)), m_engineModule(std::move(engineModule)),
      m_backendModule(std::move(backendModule))
{
}

AppAbstractUiDirectlyConnectedFrontendModule::~AppAbstractUiDirectlyConnectedFrontendModule() = default;

void AppAbstractUiDirectlyConnectedFrontendModule::initialize(bool init)
{
    runInitialize(init, [this, init] {
        // Called with the same flag ahead of both branches. On the way down it therefore runs
        // while the services that release() drops are still in place.
        createNewDownloadsRequests(init);
        init ? create() : release();
    });
}

// The backend must have been through initialize(true) by now: the pointers copied from it below
// are taken as they are at this moment and are not refreshed later. A member used as an argument
// has to be assigned further up, since a null one would be passed on without notice.
void AppAbstractUiDirectlyConnectedFrontendModule::create()
{
    const auto& engine = m_engineModule->m_downloadsModule;
    const auto& backend = *m_backendModule;

    m_asyncLoadManager = makeTrackedQObject<AppAbstractUiDirectlyConnectedFrontendAsyncLoadManager>();
    // This member and the ones down to the SSL requestor share existing objects of the engine and
    // the network core. They come early because nearly all that is made below takes some of them
    // as arguments.
    m_infosKeeper = engine->m_infosKeeper;
    m_runTimeInfosKeeper = engine->m_runTimeInfosKeeper;
    m_infos3Keeper = engine->m_infos3Keeper;
    m_parentsSummInfoManager = engine->m_summInfoManager;
    m_scheduleRecordsKeeper = engine->m_scheduleRecordsKeeper;
    m_infosFlagsTracker = engine->m_infosFlagsTracker;
    m_runTimeInfosFlagsTracker = engine->m_runTimeInfosFlagsTracker;
    m_networkAuthRequestor = m_networkCore->m_networkAuthRequestor;
    m_ignoreSslCertsErrorsRequestor = m_networkCore->m_ignoreSslErrorsRequestor;
    m_downloadManagerKpi = makeTrackedQObject<AbstractDownloadManagerKpi>(m_infosKeeper, m_coreHelper->miscDataTable());
    // Here the frontend gets mirror objects of its own over the engine's two monitors, not the
    // monitors themselves.
    m_allowedNetworkMonitor = makeTrackedQObject<QtToggleSwitchMirrorObject>(engine->m_usingAllowedNetworkMonitor);
    m_networkOnlineMonitor = makeTrackedQObject<QtToggleSwitchMirrorObject>(engine->m_networkOnlineStateMonitor);
    m_settings = m_coreHelper->settingsManager();
    m_trafficUsageModesSettings = engine->m_trafficUsageModesSettings;
    m_defaultDownloadOptions = engine->m_defaultDownloadOptionsManager;
    // The logics object below is built over this one and is in turn an argument of the downloads
    // model, which fixes the order of the three.
    m_downloadsInfos = makeTrackedQObject<AbstractUiDownloadsInfos>(m_infosKeeper, m_runTimeInfosKeeper,
                                                                    m_parentsSummInfoManager, engine->m_infosChanger,
                                                                    m_scheduleRecordsKeeper);
    m_downloadsInfos3 = makeTrackedQObject<AbstractUiDownloadsInfos3>(m_infos3Keeper);
    m_downloadsLogics = makeTrackedQObject<AbstractUiDownloadsLogics>(m_downloadsInfos);
    // Over the engine's own tracker, not the UI's filtered one.
    m_downloadsStatsKeeper = makeTrackedQObject<AbstractDownloadsStatsKeeper>(
        m_infosKeeper, m_runTimeInfosKeeper, engine->m_downloadsTracker, m_parentsSummInfoManager);
    // Wraps the keeper made just above, so the counts shown come from the engine's unfiltered list
    // and can include downloads the backend's tracker leaves out.
    m_downloadsStats = makeTrackedQObject<AbstractUiDownloadsStats>(m_downloadsStatsKeeper);
    // Made before the model because the model takes it as an argument, as do both tag helpers.
    m_downloadsTagsManager = makeTrackedQObject<LocalUiDownloadsTagsManager>(m_engineModule);
    m_downloadsTagsHelper = makeTrackedQObject<AbstractUiDownloadsTagsHelper>(m_downloadsTagsManager);
    // Built before the join on purpose: joinTrackers() waits for the tracker's thread, and the
    // model's own work can overlap with that pass if it is done first. Moving the join up would
    // turn the two into one after the other.
    m_downloadsModel = makeTrackedQObject<AbstractUiDownloadsModel>(
        m_infosKeeper, m_runTimeInfosKeeper, m_parentsSummInfoManager, m_scheduleRecordsKeeper, m_downloadsTagsManager,
        m_downloadsLogics, engine->m_infosChanger);
    m_downloadsModelTracker = makeTrackedQObject<AbstractUiDownloadsModelTracker>(m_downloadsModel);
    // The backend's tracker made its pass over the list beside the model's.
    m_backendModule->joinTrackers();
    // These four are null in the backend until the join has run, so copying them any earlier would
    // leave this module with empty trackers for the whole session. If the backend joined them in
    // its own initialize(true), the call above did nothing and the pointers are ready just the
    // same.
    m_downloadsTracker = backend.m_downloadsTracker;
    m_downloadsSpeedTracker = backend.m_downloadsSpeedTracker;
    m_failedDownloadsTracker = backend.m_failedDownloadsTracker;
    m_smartDownloadsTracker = backend.m_smartDownloadsTracker;
    // The flags tracker is passed as a weak pointer, so this argument does not extend its life;
    // m_infosFlagsTracker holds a strong one until release().
    m_uiDownloadsTracker = makeTrackedQObject<AbstractUiDownloadsTracker>(
        m_downloadsTracker, m_infosFlagsTracker.toWeakRef(), m_infosKeeper, m_parentsSummInfoManager);
    m_uiDownloadsSpeedTracker = makeTrackedQObject<AbstractUiDownloadsSpeedTracker>(m_downloadsSpeedTracker);
    // Needs both the tags manager and the tracker made above, which is why it stands apart from
    // the other tag helper: that one could be made before the join.
    m_downloadsTagsManagerHelper =
        makeTrackedQObject<AbstractUiDownloadsTagsManagerHelper>(m_downloadsTagsManager, m_uiDownloadsTracker);
    m_downloadBuildAndAdd = backend.m_downloadBuildAndAdd;
    // Also made by joinTrackers(), unlike its neighbours here, which exist since the backend's
    // create(). It has to stay below the join.
    m_notificationEventsGenerator = backend.m_notificationEventsGenerator;
    m_downloadsManager = backend.m_downloadsManager;
    m_moveDownloadsFilesManager = backend.m_moveDownloadsFilesManager;
    m_renameDownloadsFilesManager = backend.m_renameDownloadsFilesManager;
    m_downloadFileCryptographicHash = backend.m_downloadFileCryptographicHash;
    // Watches over the backend's filtered tracker, so it too depends on the join.
    m_powerManagement =
        makeTrackedQObject<LocalUiDownloadsPowerManagement>(m_downloadsTracker, m_coreHelper->computerShutdown());
    // Ready from the start: its constructor applies the sort settings already.
    m_settingsApply = makeTrackedQObject<AppAbstractUiSettingsApply>(m_settings, m_downloadsModel, true);
    // The model has to exist by now, as it is what the settings are applied to.
    m_settingsApply->applySettings();
    m_recentFolders = backend.m_recentFolders;
    m_downloadsScheduler = backend.m_downloadsScheduler;
    // A provider that is already set is kept. release() does not reset this member, so a second
    // initialize(true) finds the one from the first start and uses it again.
    if (!m_itemsPreviewsProvider)
        m_itemsPreviewsProvider = makeTrackedQObject<LocalItemsPreviewsAsyncProvider>(m_coreHelper->itemsPreviewsKeeper());
    m_downloadsPreviewsInfos = makeTrackedQObject<AbstractUiDownloadsPreviewsInfos>(
        m_coreHelper->filesAssociatedIcons(), engine->m_previewsInfosKeeper, m_infosKeeper);
    // The backend's own objects again: the frontend adds a reference and makes no second instance,
    // so signals from them reach listeners on both sides.
    m_storagesManager = backend.m_storagesManager;
    m_exportImport = backend.m_exportImport;
    m_filesOps = backend.m_filesOps;
    m_soundNotificationsManager = backend.m_soundNotificationsManager;
    // The engine's, the same object as the backend's or none.
    m_downloadsErrorsReportsManager = engine->m_errorsReportsManager;
    m_downloadsAutoRetryManager = backend.m_downloadsAutoRetryManager;
    m_downloadsModules = backend.m_downloadsModules;
}

// The exact reverse of create(), so an object made here is let go before those it was given. For
// an object shared with the engine or the backend, a reset gives up one reference and the owner's
// remains. A member added to create() needs its reset at the mirrored place.
void AppAbstractUiDirectlyConnectedFrontendModule::release()
{
    m_downloadsModules.reset();
    m_downloadsAutoRetryManager.reset();
    m_downloadsErrorsReportsManager.reset();
    m_soundNotificationsManager.reset();
    m_filesOps.reset();
    m_exportImport.reset();
    m_storagesManager.reset();
    m_downloadsPreviewsInfos.reset();
    m_downloadsScheduler.reset();
    m_recentFolders.reset();
    // Let go well before the settings and the model it was built over.
    m_settingsApply.reset();
    m_powerManagement.reset();
    m_downloadFileCryptographicHash.reset();
    m_renameDownloadsFilesManager.reset();
    m_moveDownloadsFilesManager.reset();
    m_downloadsManager.reset();
    m_notificationEventsGenerator.reset();
    m_downloadBuildAndAdd.reset();
    // Was given the tags manager and the UI tracker, so it goes ahead of both.
    m_downloadsTagsManagerHelper.reset();
    m_uiDownloadsSpeedTracker.reset();
    m_uiDownloadsTracker.reset();
    m_smartDownloadsTracker.reset();
    m_failedDownloadsTracker.reset();
    m_downloadsSpeedTracker.reset();
    // The backend still holds this tracker and the services over it; they end in its own
    // release(). Skipping these resets would keep them alive beyond that point and upset the
    // backend's order.
    m_downloadsTracker.reset();
    m_downloadsModelTracker.reset();
    // Goes before the tags manager, the logics and the keepers passed to its constructor, all of
    // which are reset further down.
    m_downloadsModel.reset();
    m_downloadsTagsHelper.reset();
    m_downloadsTagsManager.reset();
    m_downloadsStats.reset();
    m_downloadsStatsKeeper.reset();
    m_downloadsLogics.reset();
    m_downloadsInfos3.reset();
    m_downloadsInfos.reset();
    m_defaultDownloadOptions.reset();
    m_trafficUsageModesSettings.reset();
    m_settings.reset();
    // The mirrors go while the engine's monitors still exist, since m_engineModule is not reset
    // here.
    m_networkOnlineMonitor.reset();
    m_allowedNetworkMonitor.reset();
    m_downloadManagerKpi.reset();
    m_ignoreSslCertsErrorsRequestor.reset();
    m_networkAuthRequestor.reset();
    m_runTimeInfosFlagsTracker.reset();
    m_infosFlagsTracker.reset();
    m_scheduleRecordsKeeper.reset();
    m_parentsSummInfoManager.reset();
    m_infos3Keeper.reset();
    m_runTimeInfosKeeper.reset();
    m_infosKeeper.reset();
    // The first object made and so the last to go.
    m_asyncLoadManager.reset();
}
