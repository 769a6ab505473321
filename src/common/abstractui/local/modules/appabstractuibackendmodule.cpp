/*
 * Builds the services the user interface works with over the running engine and drops them again.
 * initialize() picks create() or release(); create() goes from the services that need nothing made
 * here to those that take earlier ones as arguments. The downloads tracker is started first, on a
 * thread of its own, and joinTrackers() later collects it and builds the speed, failed, smart and
 * notification objects on top. That join comes at the end of create() or from a caller, depending
 * on a flag set beforehand.
 */
#include "modules/appabstractuibackendmodule.h"

#include "app/qt/qtqobjectstracker.h"
#include "appdownloadsexportimport.h"
#include "appnetworkcore.h"
#include "appobjectmadeonthread.h"
#include "appsettingsexportimport.h"
#include "appsettingsmanager.h"
#include "appqsettings.h"
#include "commonappcorehelper.h"
#include "disktasks/dmcoremiscdisktasksmodule.h"
#include "engine/dmcoredownloadsmodule.h"
#include "engine/dmcoremodule.h"
#include "files/abstractuistoragesinfosmanager.h"
#include "inet/qt/download/abstractdownloadserrorsreportsmanager.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "inet/qt/download/manager/parentswithchilddownloadssumminfomanager.h"
#include "inet/qt/download/services/abstractdownloadsspeedtracker.h"
#include "inet/qt/download/services/abstractfaileddownloadstracker.h"
#include "inet/qt/download/services/downloadserrorsreportsashttppostjsonmanager.h"
#include "inet/qt/download/services/smartdownloadstracker.h"
#include "local/downloads/dmappuseractionsmanager.h"
#include "local/downloads/localuidownloadsmanager.h"
#include "local/files/localuidownloadfilecryptographichash.h"
#include "local/files/localuidownloadsscheduler.h"
#include "local/files/localuifilesops.h"
#include "local/files/localuimovedownloadsfilesmanager.h"
#include "local/files/localuirenamedownloadsfilesmanager.h"
#include "local/files/localuistoragesmanager.h"
#include "local/newdownloads/localuidownloadbuildandadd.h"
#include "notifications/appnotificationeventsgenerator.h"
#include "portableversionmanager.h"
#include "qt/db/downloads/abstractdownloadsmodules.h"
#include "qt/db/preview/itemspreviewskeeperinsqldb.h"
#include "settings/appabstractuibackendautoshutdownpreventer.h"
#include "settings/localuidownloadsautoretrymanager.h"
#include "settings/localuidownloadsmodules.h"
#include "settings/localuiexportimport.h"
#include "settings/uirecentfoldersindb.h"
#include "sounds/localuisoundnotificationsmanager.h"

namespace {

// Per-download samples of the UI's speeds, and of the totals.
constexpr int SpeedSamples = 60;
constexpr int TotalSpeedSamples = 180;

} // namespace

// The core, the network and the engine are held weakly, so this module does not keep them alive
// between calls. They have to exist when initialize(true) runs, because create() uses them
// straight away.
AppAbstractUiBackendModule::AppAbstractUiBackendModule(QWeakPointer<CommonAppCoreHelper> coreHelper,
                                                       QWeakPointer<AppNetworkCore> networkCore,
                                                       QWeakPointer<AbstractDownloadsModules> engineDownloadsModules,
                                                       QWeakPointer<DmCoreModule> engineModule,
                                                       QWeakPointer<AbstractUiStoragesInfosManager> storagesInfosManager,
                                                       QObject* parent)
    : AppAbstractUiModuleBase(parent), m_coreHelper(std::move(coreHelper)), m_networkCore(std::move(networkCore)),
      m_engineDownloadsModules(std::move(engineDownloadsModules)), m_engineModule(std::move(engineModule)),
      m_storagesInfosManager(std::move(storagesInfosManager))
{
}

// These two members belong to this class and the other services to the base, so they go while the
// base's are still there. The preventer, made over the sound manager, goes first. After
// initialize(false) both are empty already and the resets do nothing.
AppAbstractUiBackendModule::~AppAbstractUiBackendModule()
{
    m_autoShutdownPreventer.reset();
    m_userActionsManager.reset();
}

void AppAbstractUiBackendModule::initialize(bool init)
{
    runInitialize(init, [this, init] { init ? create() : release(); });
}

void AppAbstractUiBackendModule::create()
{
    const auto core = m_coreHelper.toStrongRef();
    const auto network = m_networkCore.toStrongRef();
    const auto engineModule = m_engineModule.toStrongRef();
    // A reference into the engine module, valid because the strong pointer above lives to the end
    // of the function.
    const auto& engine = engineModule->m_downloadsModule;
    const auto& diskTasks = engineModule->m_miscDiskTasksModule;

    // The user interface shows only the downloads the user made.
    m_downloadsTrackerMade = std::make_unique<AppObjectMadeOnThread<AbstractDownloadsTracker>>(
        [infos = engine->m_infosKeeper, runTime = engine->m_runTimeInfosKeeper, summ = engine->m_summInfoManager] {
            // The factory runs on another thread, so it captures copies of the three pointers and
            // not the local engine reference, which ends with create(). The filter drops records
            // whose createdBy is 1 and lets other values through: 0 and 2 both pass.
            return new AbstractDownloadsTracker(
                infos, runTime, summ, [](const AbstractDownloadPersistentInfo& info) { return info.createdBy != 1; });
        });
    m_downloadsModules = makeTrackedQObject<LocalUiDownloadsModules>(m_engineDownloadsModules);
    m_recentFolders = makeTrackedQObject<UiRecentFoldersInDb>(core->miscData());
    // Takes the recent folders made just above and is itself an argument of the next service, so
    // these three lines have to keep their order.
    m_userActionsManager = makeTrackedQObject<DmAppUserActionsManager>(engineModule, m_recentFolders);
    m_downloadBuildAndAdd = makeTrackedQObject<LocalUiDownloadBuildAndAdd>(engine->m_buildAndAdd, m_userActionsManager,
                                                                          engine->m_nonDlThreadTools);
    m_downloadsManager = makeTrackedQObject<LocalUiDownloadsManager>(engineModule);
    m_moveDownloadsFilesManager = makeTrackedQObject<LocalUiMoveDownloadsFilesManager>(
        diskTasks->m_moveFilesManager, diskTasks->m_storagesAvailableSpaceManager, engine->m_infosKeeper);
    m_renameDownloadsFilesManager = makeTrackedQObject<LocalUiRenameDownloadsFilesManager>(
        diskTasks->m_renameFilesManager);
    m_downloadFileCryptographicHash = makeTrackedQObject<LocalUiDownloadFileCryptographicHash>(
        diskTasks->m_fileCryptographicHash);
    m_downloadsScheduler = makeTrackedQObject<LocalUiDownloadsScheduler>(engine->m_scheduleRecordsKeeper);
    // When no infos manager was given the strong pointer is null, which the storages manager takes
    // as an empty storage list.
    m_storagesManager = makeTrackedQObject<LocalUiStoragesManager>(diskTasks->m_storagesAvailableSpaceManager,
                                                                   m_storagesInfosManager.toStrongRef());

    // This and the downloads counterpart below are locals, not members: past the end of create()
    // they live on just as long as m_exportImport holds them.
    const auto settingsExportImport =
        makeTrackedQObject<AppSettingsExportImport>(core->qsettings(), core->settingsManager());
    const auto portable = core->portableVersionManager();
    // Without a portable version manager the last argument is a null paths mapper.
    const auto downloadsExportImport = makeTrackedQObject<AppDownloadsExportImport>(
        network->m_nextDownloadId, engine->m_infosKeeper, engine->m_uuidsManager, engine->m_previewsInfosKeeper,
        core->itemsPreviewsKeeper(), portable ? portable->pathsMapper() : nullptr);
    m_exportImport = makeTrackedQObject<LocalUiExportImport>(settingsExportImport, downloadsExportImport);

    m_filesOps = makeTrackedQObject<LocalUiFilesOps>(core->fileOpsThreadsManager());
    m_soundNotificationsManager = makeTrackedQObject<LocalUiSoundNotificationsManager>(core);
    // Made over the sound manager, so it comes after it here and is reset before it in release().
    m_autoShutdownPreventer = makeTrackedQObject<AppAbstractUiBackendAutoShutdownPreventer>(m_soundNotificationsManager);
    // The engine's own object, shared and not made here; release() gives up this reference to it
    // and nothing more.
    m_downloadsErrorsReportsManager = engine->m_errorsReportsManager;
    m_downloadsAutoRetryManager = makeTrackedQObject<LocalUiDownloadsAutoRetryManager>(engine->m_autoRetryManager);
    if (!m_trackersJoinedLater)
        joinTrackers();
}

// The flag is read at the end of create(), so a change after that has no effect on the current
// start. release() does not clear it: it holds for later starts too. Once it is true, the tracker
// services stay empty until someone calls joinTrackers().
void AppAbstractUiBackendModule::setTrackersJoinedLater(bool later)
{
    m_trackersJoinedLater = later;
}

void AppAbstractUiBackendModule::joinTrackers()
{
    // Empty before create(), after release() and after an earlier join, so a call at such a time
    // returns without effect. A frontend can therefore call this whether or not create() has
    // joined already.
    if (!m_downloadsTrackerMade)
        return;
    const auto engineModule = m_engineModule.toStrongRef();
    // The unique_ptr owns the tracker until it is handed on below, so the return for a missing
    // engine deletes it and does not leak it.
    std::unique_ptr<AbstractDownloadsTracker> tracker(m_downloadsTrackerMade->take());
    m_downloadsTrackerMade.reset();
    // The services below take keepers from the engine; without it they stay empty, and so does
    // m_downloadsTracker.
    if (!engineModule)
        return;
    // From here the shared pointer is the owner; release() on the unique_ptr keeps the tracker
    // from being deleted twice.
    m_downloadsTracker = QSharedPointer<AbstractDownloadsTracker>(trackQObject(tracker.release()));
    const auto& engine = engineModule->m_downloadsModule;
    m_downloadsSpeedTracker = makeTrackedQObject<AbstractDownloadsSpeedTracker>(
        engine->m_runTimeInfosKeeper, engine->m_summInfoManager, m_downloadsTracker, true, SpeedSamples,
        TotalSpeedSamples);
    // The failed tracker is built over the downloads tracker, the smart one over both, and the
    // notification generator over the downloads and smart trackers, so this sequence cannot be
    // rearranged.
    m_failedDownloadsTracker = makeTrackedQObject<AbstractFailedDownloadsTracker>(m_downloadsTracker,
                                                                                engine->m_infosKeeper);
    m_smartDownloadsTracker = makeTrackedQObject<SmartDownloadsTracker>(
        m_downloadsTracker, m_failedDownloadsTracker, engine->m_infosKeeper, engine->m_summInfoManager);
    m_notificationEventsGenerator = makeTrackedQObject<AppNotificationEventsGenerator>(
        m_downloadsTracker, m_smartDownloadsTracker, m_downloadBuildAndAdd);
}

// Runs create() and joinTrackers() backwards, so a service goes before those it was built over.
// The resets drop this module's references: an object also held elsewhere, such as by a frontend
// that copied the pointers, outlives its line here. A frontend should therefore release its copies
// first if this order is to be the order of destruction.
void AppAbstractUiBackendModule::release()
{
    // The five objects from joinTrackers() go first, in reverse. If the join did not happen they
    // are null and the resets do nothing.
    m_notificationEventsGenerator.reset();
    m_smartDownloadsTracker.reset();
    m_failedDownloadsTracker.reset();
    m_downloadsSpeedTracker.reset();
    m_downloadsTracker.reset();
    // A tracker never joined (a start stopped before its frontend) goes with its thread.
    m_downloadsTrackerMade.reset();
    m_downloadsAutoRetryManager.reset();
    m_downloadsErrorsReportsManager.reset();
    m_autoShutdownPreventer.reset();
    m_soundNotificationsManager.reset();
    m_filesOps.reset();
    m_exportImport.reset();
    m_storagesManager.reset();
    m_downloadsScheduler.reset();
    m_downloadFileCryptographicHash.reset();
    m_renameDownloadsFilesManager.reset();
    m_moveDownloadsFilesManager.reset();
    m_downloadsManager.reset();
    m_downloadBuildAndAdd.reset();
    // Goes after the build-and-add service that was given it and before the recent folders it was
    // given.
    m_userActionsManager.reset();
    m_recentFolders.reset();
    m_downloadsModules.reset();
}
