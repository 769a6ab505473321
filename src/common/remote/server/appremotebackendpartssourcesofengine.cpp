/*
 * Collects the shared pointers that connection parts are built on from the modules of a running
 * engine into one AppRemoteBackendPartsSources. Each group of members is filled if its module was
 * given and otherwise stays null, which later makes createProcessor leave out the parts that
 * depend on it. The pointers are copied once, so the modules must have created their objects
 * before the call; anything they set or replace afterwards is not seen.
 */
#include "appremotebackendpartssourcesofengine.h"

#include "appnetworkcore.h"
#include "appsettingsmanager.h"
#include "commonappcorehelper.h"
#include "engine/dmcoredownloadsmodule.h"
#include "engine/dmcoremodule.h"
#include "qt/db/downloads/abstractdownloadsmodules.h"
#include "inet/qt/download/services/downloadscompositetagsmanager.h"
#include "inet/qt/download/manager/downloadstagsdetailskeeper.h"
#include "app/qt/qtqobjectstracker.h"
#include "incomingdownloadsmodule.h"
#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsinfos3keeperincache.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/downloadsmanagerdownloadsinfoschanger.h"
#include "inet/qt/download/services/abstractdownloadspreviewsinfoskeeper.h"
#include "modules/appabstractuibackendmodule.h"
#include "qt/db/preview/itemspreviewskeeperinsqldb.h"
#include "qt/network/qtnetworkonlinestatemonitor2.h"
#include "qt/network/qttwowayignoresslcertificateerrorsrequestor.h"
#include "qt/network/qttwowaynetworkauthrequestor.h"
#include "qt/network/qtusingallowednetworkmonitor.h"

// The raw module pointers are used during the call and not kept. The result shares ownership of
// the objects it collects, so these can outlive the modules they came from.
AppRemoteBackendPartsSources remotePartsSourcesOf(const CommonAppCoreHelper* coreHelper, const DmCoreModule* engine,
                                                  const AppAbstractUiBackendModule* uiBackend,
                                                  const AppNetworkCore* networkCore,
                                                  QSharedPointer<AbstractDownloadsModules> downloadsModules,
                                                  QSharedPointer<IncomingDownloadsModule> incomingDownloads)
{
    AppRemoteBackendPartsSources sources;
    sources.downloadsModules = downloadsModules;
    // The blob store belongs to the downloads modules, so without them both members stay null and
    // both parts are missing.
    if (downloadsModules)
        sources.shortBlobs = downloadsModules->shortBlobUrlsManager();
    // A module given by the caller is used as it is, and is not initialized here. Without one, a
    // module is made over the network core's id counter, so that ids come from the same sequence;
    // if there is no counter either, the member stays null.
    if (!incomingDownloads && networkCore && networkCore->m_nextDownloadId) {
        incomingDownloads = makeTrackedQObject<IncomingDownloadsModule>(networkCore->m_nextDownloadId);
        incomingDownloads->initialize(true);
    }
    sources.incomingDownloads = incomingDownloads;
    if (coreHelper) {
        sources.settings = coreHelper->settingsManager();
        sources.itemsPreviews = coreHelper->itemsPreviewsKeeper();
    }
    if (networkCore) {
        sources.networkAuthRequestor = networkCore->m_networkAuthRequestor;
        sources.sslErrorsRequestor = networkCore->m_ignoreSslErrorsRequestor;
    }
    // An engine may be present without its downloads module. The ten members below then stay null,
    // the same as with no engine at all.
    if (engine && engine->m_downloadsModule) {
        const DmCoreDownloadsModule& downloads = *engine->m_downloadsModule;
        sources.infos = downloads.m_infosKeeper;
        sources.runTimeInfos = downloads.m_runTimeInfosKeeper;
        sources.infos3 = downloads.m_infos3Keeper;
        sources.scheduleRecords = downloads.m_scheduleRecordsKeeper;
        sources.previewsInfos = downloads.m_previewsInfosKeeper;
        sources.allowedNetworkMonitor = downloads.m_usingAllowedNetworkMonitor;
        sources.networkOnlineMonitor = downloads.m_networkOnlineStateMonitor;
        sources.infosChanger = downloads.m_infosChanger;
        // Needed together with the tags details: createProcessor adds the tags part if both are
        // set.
        sources.tagsManager = downloads.m_tagsManager;
        sources.tagsDetails = downloads.m_tagsDetailsKeeper;
    }
    if (uiBackend) {
        sources.recentFolders = uiBackend->m_recentFolders;
        // Also decides whether the errors reports part is added, even when the errorsReports
        // member below is null.
        sources.buildAndAdd = uiBackend->m_downloadBuildAndAdd;
        sources.downloadsManager = uiBackend->m_downloadsManager;
        sources.moveFilesManager = uiBackend->m_moveDownloadsFilesManager;
        sources.renameFilesManager = uiBackend->m_renameDownloadsFilesManager;
        sources.fileHash = uiBackend->m_downloadFileCryptographicHash;
        sources.scheduler = uiBackend->m_downloadsScheduler;
        sources.storagesManager = uiBackend->m_storagesManager;
        sources.exportImport = uiBackend->m_exportImport;
        sources.filesOps = uiBackend->m_filesOps;
        sources.soundNotifications = uiBackend->m_soundNotificationsManager;
        sources.errorsReports = uiBackend->m_downloadsErrorsReportsManager;
        sources.autoRetry = uiBackend->m_downloadsAutoRetryManager;
    }
    return sources;
}
