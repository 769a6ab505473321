/*
 * Fills the members of a user interface frontend from a backend client whose engine is reached by
 * messages. create takes the client's stores and remote managers as they are, builds local
 * trackers, models and helpers on top of them, and ties the settings handler to the client's
 * readiness; release works through them in the reverse order. The order within create matters,
 * because many objects take earlier ones as constructor arguments, and a member not yet set would
 * be passed as null. Without a client create sets nothing, and a client part the processor lacks
 * leaves its manager null.
 */
#include "appabstractuilxipcconnectedfrontendmodule.h"

#include "app/qt/qtqobjectstracker.h"
#include "appnetworkcore.h"
#include "appremotebackendclientlxipcprocessor.h"
#include "appremotebackendclientmodule.h"
#include "commonappcorehelper.h"
#include "downloads/abstractuidownloadsinfos.h"
#include "downloads/abstractuidownloadsinfos3.h"
#include "downloads/abstractuidownloadspreviewsinfos.h"
#include "frontend/appabstractuifrontendasyncloadmanager.h"
#include "frontend/appabstractuisettingsapply.h"
#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"
#include "inet/qt/download/manager/abstractdownloadmanagerkpi.h"
#include "inet/qt/download/manager/abstractdownloadsinfos3keeperincache.h"
#include "inet/qt/download/manager/abstractdownloadsstatskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "inet/qt/download/manager/parentswithchilddownloadssumminfomanager.h"
#include "inet/qt/download/services/abstractdownloadsinfosflagstracker.h"
#include "inet/qt/download/services/abstractdownloadspreviewsinfoskeeper.h"
#include "inet/qt/download/services/abstractdownloadsruntimeinfosflagstracker.h"
#include "inet/qt/download/services/abstractdownloadsspeedtracker.h"
#include "inet/qt/download/services/abstractfaileddownloadstracker.h"
#include "inet/qt/download/services/defaultdownloadoptionsmanager.h"
#include "inet/qt/download/services/smartdownloadstracker.h"
#include "lxipcdownloadserrorsreportsmanagerclient.h"
#include "lxipcdownloadsinfoschangerclient.h"
#include "lxipcitemspreviewsclient.h"
#include "lxipctoggleswitchobjectclient.h"
#include "lxipcuidownloadbuildandaddclient.h"
#include "lxipcuidownloadfilecryptographichashclient.h"
#include "lxipcuidownloadsautoretrymanagerclient.h"
#include "lxipcuidownloadsmanagerclient.h"
#include "lxipcuidownloadsmodulesclient.h"
#include "lxipcuidownloadsschedulerclient.h"
#include "lxipcuidownloadstagsmanagerclient.h"
#include "lxipcuiexportimportclient.h"
#include "lxipcuifilesopsclient.h"
#include "lxipcuimovedownloadsfilesmanagerclient.h"
#include "lxipcuirenamedownloadsfilesmanagerclient.h"
#include "lxipcuisoundnotificationsmanagerclient.h"
#include "lxipcuistoragesmanagerclient.h"
#include "models/abstractuidownloadsmodel.h"
#include "models/abstractuidownloadsmodeltracker.h"
#include "notifications/appnotificationeventsgenerator.h"
#include "power/localuidownloadspowermanagement.h"
#include "qt/db/qtappmiscdatacachedsqltable.h"
#include "qt/db/qtappsettingsinmemorymanager.h"
#include "qt/misc/qttoggleswitchmirrorobject.h"
#include "qt/misc/qttoggleswitchsimpleobject.h"
#include "qt/network/qtcompositetwowaynetworkauthrequestor.h"
#include "qt/network/qttwowayignoresslcertificateerrorsrequestor.h"
#include "qt/network/qttwowaynetworkauthrequestor.h"
#include "qt/preview/images/qtfilesassociatedicons.h"
#include "remotedownloadserrorsreportsmanager.h"
#include "remotedownloadsinfoschanger.h"
#include "remoteitemspreviewsprovider.h"
#include "remoteuidownloadbuildandadd.h"
#include "remoteuidownloadfilecryptographichash.h"
#include "remoteuidownloadsautoretrymanager.h"
#include "remoteuidownloadsmanager.h"
#include "remoteuidownloadsmodules.h"
#include "remoteuidownloadsscheduler.h"
#include "remoteuidownloadstagsmanager.h"
#include "remoteuiexportimport.h"
#include "remoteuifilesops.h"
#include "remoteuimovedownloadsfilesmanager.h"
#include "remoteuirenamedownloadsfilesmanager.h"
#include "remoteuisoundnotificationsmanager.h"
#include "remoteuistoragesmanager.h"
#include "settings/uirecentfoldersinmemory.h"
#include "tags/abstractuidownloadstagshelper.h"
#include "tags/abstractuidownloadstagsmanagerhelper.h"
#include "trackers/abstractuidownloadslogics.h"
#include "trackers/abstractuidownloadsspeedtracker.h"
#include "trackers/abstractuidownloadsstats.h"
#include "trackers/abstractuidownloadstracker.h"
#include "trafficusagemodessettings.h"

namespace {

// As the backend's: per-download samples of the speeds, and of the totals.
constexpr int LxIpcFrontendSpeedSamples = 60;
constexpr int LxIpcFrontendTotalSpeedSamples = 180;

} // namespace

AppAbstractUiLxIpcConnectedFrontendModule::AppAbstractUiLxIpcConnectedFrontendModule(
    QSharedPointer<CommonAppCoreHelper> coreHelper, QSharedPointer<AppNetworkCore> networkCore,
    QWeakPointer<AppRemoteBackendClientModule> backendClientModule,
    QSharedPointer<AppAbstractUiFrontendAsyncLoadManager> loadManager, AppUiIncomingDownloads incomingDownloads,
    QObject* parent)
    : AppAbstractUiFrontendModule(std::move(incomingDownloads), parent), m_coreHelper(std::move(coreHelper)),
      m_networkCore(std::move(networkCore)), m_backendClientModule(std::move(backendClientModule))
{
    // Set once here and left alone by release, so that it is still there for a later create.
    m_asyncLoadManager = std::move(loadManager);
}

AppAbstractUiLxIpcConnectedFrontendModule::~AppAbstractUiLxIpcConnectedFrontendModule() = default;

// Serves both directions: true builds the members and false drops them. createNewDownloadsRequests
// comes first either way, so on the way down it runs while the members still exist.
void AppAbstractUiLxIpcConnectedFrontendModule::initialize(bool init)
{
    runInitialize(init, [this, init] {
        createNewDownloadsRequests(init);
        init ? create() : release();
    });
}

void AppAbstractUiLxIpcConnectedFrontendModule::create()
{
    // The module holds the client weakly. This strong reference keeps the client, and with it the
    // processor referred to below, in place until create returns.
    const auto client = m_backendClientModule.toStrongRef();
    if (!client || !client->processor) {
        // Nothing to mirror: the members stay null, as before initialize.
        OMX_LOG_DEFAULT << "[AppAbstractUiLxIpcConnectedFrontendModule]: WARNING: no backend client to front";
        return;
    }
    const auto& processor = *client->processor;

    // The members share the processor's stores rather than copy them, so the objects built below
    // read the same data as the processor.
    m_infosKeeper = processor.downloadsInfos;
    m_runTimeInfosKeeper = processor.downloadsRunTimeInfos;
    m_infos3Keeper = processor.downloadsInfos3;
    m_scheduleRecordsKeeper = processor.downloadsScheduleRecords;
    m_downloadManagerKpi = makeTrackedQObject<AbstractDownloadManagerKpi>(m_infosKeeper, m_coreHelper->miscDataTable());
    m_infosFlagsTracker = makeTrackedQObject<AbstractDownloadsInfosFlagsTracker>(m_infosKeeper);
    m_runTimeInfosFlagsTracker = makeTrackedQObject<AbstractDownloadsRunTimeInfosFlagsTracker>(m_runTimeInfosKeeper);
    m_parentsSummInfoManager =
        makeTrackedQObject<ParentsWithChildDownloadsSummInfoManager>(m_infosKeeper, m_runTimeInfosKeeper);

    // With an engine of its own the process asks through the client's requestor
    // alone; otherwise both sides' questions reach the user through one.
    const QSharedPointer<QtAbstractTwoWayNetworkAuthRequestor> localRequestor =
        m_networkCore ? m_networkCore->m_networkAuthRequestor : nullptr;
    // One requestor is enough in three cases: the process runs its own engine, there is no local
    // requestor (as without a network core), or both pointers name the same object. The last test
    // keeps one object from being added to a composite twice.
    if (m_coreHelper->launchMode().runsBackend || !localRequestor
        || localRequestor.data() == client->networkAuthRequestor.data()) {
        m_networkAuthRequestor = client->networkAuthRequestor;
    } else {
        auto composite = makeTrackedQObject<QtCompositeTwoWayNetworkAuthRequestor>();
        composite->addRequestor(localRequestor.data());
        composite->addRequestor(client->networkAuthRequestor.data());
        m_networkAuthRequestor = composite;
    }
    m_ignoreSslCertsErrorsRequestor = client->sslErrorsRequestor;

    // The mirror is made in either case, over a null switch if the processor lacks this client
    // part. So there is still a monitor object then, unlike the managers further down, which stay
    // null. The online monitor below works the same way.
    m_allowedNetworkMonitor = makeTrackedQObject<QtToggleSwitchMirrorObject>(
        processor.allowedNetworkMonitorClient ? processor.allowedNetworkMonitorClient->switchObject() : nullptr);
    m_networkOnlineMonitor = makeTrackedQObject<QtToggleSwitchMirrorObject>(
        processor.networkOnlineMonitorClient ? processor.networkOnlineMonitorClient->switchObject() : nullptr);
    // The settings object is the client's. The two objects after it and the settings handler
    // further down take it, so it has to be set first.
    m_settings = client->settings;
    m_trafficUsageModesSettings = makeTrackedQObject<TrafficUsageModesSettings>(m_settings, true);
    m_defaultDownloadOptions = makeTrackedQObject<DefaultDownloadOptionsManager>(m_settings);

    // The user interface shows only the downloads the user made.
    m_downloadsTracker = makeTrackedQObject<AbstractDownloadsTracker>(
        m_infosKeeper, m_runTimeInfosKeeper, m_parentsSummInfoManager,
        [](const AbstractDownloadPersistentInfo& info) { return info.createdBy != 1; });
    m_downloadsSpeedTracker = makeTrackedQObject<AbstractDownloadsSpeedTracker>(
        m_runTimeInfosKeeper, m_parentsSummInfoManager, m_downloadsTracker, true, LxIpcFrontendSpeedSamples,
        LxIpcFrontendTotalSpeedSamples);
    m_failedDownloadsTracker = makeTrackedQObject<AbstractFailedDownloadsTracker>(m_downloadsTracker, m_infosKeeper);
    m_smartDownloadsTracker = makeTrackedQObject<SmartDownloadsTracker>(m_downloadsTracker, m_failedDownloadsTracker,
                                                                        m_infosKeeper, m_parentsSummInfoManager);
    // The flags tracker goes in as a weak reference, so this argument does not keep it alive once
    // release has reset it.
    m_uiDownloadsTracker = makeTrackedQObject<AbstractUiDownloadsTracker>(
        m_downloadsTracker, m_infosFlagsTracker.toWeakRef(), m_infosKeeper, m_parentsSummInfoManager);
    m_uiDownloadsSpeedTracker = makeTrackedQObject<AbstractUiDownloadsSpeedTracker>(m_downloadsSpeedTracker);

    // Fetched once for two users, m_downloadsInfos and m_downloadsModel. It is null when the
    // processor has no such client, and both then get null.
    const auto infosChanger = processor.downloadsInfosChangerClient ? processor.downloadsInfosChangerClient->changer()
                                                                     : nullptr;
    m_downloadsInfos = makeTrackedQObject<AbstractUiDownloadsInfos>(m_infosKeeper, m_runTimeInfosKeeper,
                                                                    m_parentsSummInfoManager, infosChanger,
                                                                    m_scheduleRecordsKeeper);
    m_downloadsInfos3 = makeTrackedQObject<AbstractUiDownloadsInfos3>(m_infos3Keeper);
    m_downloadsLogics = makeTrackedQObject<AbstractUiDownloadsLogics>(m_downloadsInfos);
    m_downloadsStatsKeeper = makeTrackedQObject<AbstractDownloadsStatsKeeper>(
        m_infosKeeper, m_runTimeInfosKeeper, m_downloadsTracker, m_parentsSummInfoManager);
    m_downloadsStats = makeTrackedQObject<AbstractUiDownloadsStats>(m_downloadsStatsKeeper);

    // Must come before the two helpers and the model, which take the tags manager. Without a tags
    // client it stays null and all three are built with null.
    if (processor.tagsClient)
        m_downloadsTagsManager = processor.tagsClient->manager();
    m_downloadsTagsHelper = makeTrackedQObject<AbstractUiDownloadsTagsHelper>(m_downloadsTagsManager);
    m_downloadsTagsManagerHelper =
        makeTrackedQObject<AbstractUiDownloadsTagsManagerHelper>(m_downloadsTagsManager, m_uiDownloadsTracker);
    // Joins the stores, tags, logics and changer, so it is made after all of them; its tracker
    // then takes the finished model.
    m_downloadsModel = makeTrackedQObject<AbstractUiDownloadsModel>(
        m_infosKeeper, m_runTimeInfosKeeper, m_parentsSummInfoManager, m_scheduleRecordsKeeper, m_downloadsTagsManager,
        m_downloadsLogics, infosChanger);
    m_downloadsModelTracker = makeTrackedQObject<AbstractUiDownloadsModelTracker>(m_downloadsModel);

    // Fetched here and not with the managers below, because the notification generator takes it in
    // its constructor.
    if (processor.buildAndAddClient)
        m_downloadBuildAndAdd = processor.buildAndAddClient->buildAndAdd();
    m_notificationEventsGenerator = makeTrackedQObject<AppNotificationEventsGenerator>(
        m_downloadsTracker, m_smartDownloadsTracker, m_downloadBuildAndAdd);

    // From here to m_filesOps the order is free: each manager comes from its own client part, and
    // no object built in create takes it. A part the processor lacks leaves the member null, so
    // code using these members has to allow for that.
    if (processor.downloadsManagerClient)
        m_downloadsManager = processor.downloadsManagerClient->manager();
    if (processor.moveFilesClient)
        m_moveDownloadsFilesManager = processor.moveFilesClient->manager();
    if (processor.renameFilesClient)
        m_renameDownloadsFilesManager = processor.renameFilesClient->manager();
    if (processor.filesHashClient)
        m_downloadFileCryptographicHash = processor.filesHashClient->manager();
    if (processor.schedulerClient)
        m_downloadsScheduler = processor.schedulerClient->manager();
    if (processor.storagesClient)
        m_storagesManager = processor.storagesClient->manager();
    if (processor.filesOpsClient)
        m_filesOps = processor.filesOpsClient->manager();

    // No computer shutdown from a user interface of another process's engine.
    m_powerManagement = makeTrackedQObject<LocalUiDownloadsPowerManagement>(m_downloadsTracker, nullptr);

    // The sort waits for the engine's settings; the readiness crosses threads.
    m_settingsApply = makeTrackedQObject<AppAbstractUiSettingsApply>(m_settings, m_downloadsModel, client->isReady());
    // The settings handler is the receiver of the connection, so Qt drops the connection when that
    // object is destroyed, even if the client lives on. An example of the gap the last step
    // closes: the constructor is given false, the client turns ready, and only then is the
    // connection made. That signal is gone, but the second read still delivers true.
    connect(client.data(), &AppRemoteBackendClientModule::readyStateChanged, m_settingsApply.data(),
            &AppAbstractUiSettingsApply::onSettingsMgrReadyStateChanged);
    // A change between the first read and the connection is not lost.
    m_settingsApply->onSettingsMgrReadyStateChanged(client->isReady());

    m_recentFolders = processor.recentFolders;
    // A provider that is already set is kept, and release does not reset this member.
    if (processor.itemsPreviewsClient && !m_itemsPreviewsProvider)
        m_itemsPreviewsProvider = processor.itemsPreviewsClient->provider();
    // Joins two origins: the file icons come from the core helper, the previews from the
    // processor.
    m_downloadsPreviewsInfos = makeTrackedQObject<AbstractUiDownloadsPreviewsInfos>(
        m_coreHelper->filesAssociatedIcons(), processor.downloadsPreviewsInfos, m_infosKeeper);

    // Like the managers above, these are taken as they are and stay null without their client
    // part; no object built in create depends on them.
    if (processor.exportImportClient)
        m_exportImport = processor.exportImportClient->manager();
    if (processor.soundsClient)
        m_soundNotificationsManager = processor.soundsClient->manager();
    if (processor.errorsReportsClient)
        m_downloadsErrorsReportsManager = processor.errorsReportsClient->manager();
    if (processor.autoRetryClient)
        m_downloadsAutoRetryManager = processor.autoRetryClient->manager();
    if (processor.downloadsModulesClient)
        m_downloadsModules = processor.downloadsModulesClient->manager();
}

// Goes through the members in the reverse order of create, so that an object is let go before the
// ones it was built from. Resetting a null pointer does nothing, so this also works after a create
// that returned early or found only some client parts. A member added to create belongs at the
// mirrored place here.
void AppAbstractUiLxIpcConnectedFrontendModule::release()
{
    m_downloadsModules.reset();
    m_downloadsAutoRetryManager.reset();
    m_downloadsErrorsReportsManager.reset();
    m_soundNotificationsManager.reset();
    m_exportImport.reset();
    m_downloadsPreviewsInfos.reset();
    m_recentFolders.reset();
    // Goes before the model and the settings it was given. Once the last reference is gone the
    // object is destroyed, and its connection to the client's readiness ends with it.
    m_settingsApply.reset();
    m_powerManagement.reset();
    m_filesOps.reset();
    m_storagesManager.reset();
    m_downloadsScheduler.reset();
    m_downloadFileCryptographicHash.reset();
    m_renameDownloadsFilesManager.reset();
    m_moveDownloadsFilesManager.reset();
    m_downloadsManager.reset();
    m_notificationEventsGenerator.reset();
    m_downloadBuildAndAdd.reset();
    m_downloadsModelTracker.reset();
    m_downloadsModel.reset();
    m_downloadsTagsManagerHelper.reset();
    m_downloadsTagsHelper.reset();
    m_downloadsTagsManager.reset();
    m_downloadsStats.reset();
    m_downloadsStatsKeeper.reset();
    m_downloadsLogics.reset();
    m_downloadsInfos3.reset();
    m_downloadsInfos.reset();
    m_uiDownloadsSpeedTracker.reset();
    m_uiDownloadsTracker.reset();
    m_smartDownloadsTracker.reset();
    m_failedDownloadsTracker.reset();
    m_downloadsSpeedTracker.reset();
    // By now the user interface, smart, failed, speed and statistics objects that took this
    // tracker have been reset.
    m_downloadsTracker.reset();
    m_defaultDownloadOptions.reset();
    m_trafficUsageModesSettings.reset();
    // Drops this module's reference; the client's own one is not touched.
    m_settings.reset();
    m_networkOnlineMonitor.reset();
    m_allowedNetworkMonitor.reset();
    m_ignoreSslCertsErrorsRequestor.reset();
    m_networkAuthRequestor.reset();
    m_parentsSummInfoManager.reset();
    m_runTimeInfosFlagsTracker.reset();
    m_infosFlagsTracker.reset();
    m_downloadManagerKpi.reset();
    // The processor's stores come last, since much of what was reset above was built on them; the
    // processor's own references are not touched.
    m_scheduleRecordsKeeper.reset();
    m_infos3Keeper.reset();
    m_runTimeInfosKeeper.reset();
    m_infosKeeper.reset();
}
