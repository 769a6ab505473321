/*
 * Gathers, behind public shared pointers, the objects a user interface reads and calls, together
 * with the source of new-download requests. Services common to UI modules are inherited from the
 * module base; the fields here add the models, keepers and trackers of a front end. A derived
 * variant assigns them while it initializes, except for the requests object, which this base makes
 * in createNewDownloadsRequests. The pointers start out null, so code that reads one before
 * initialization has to allow for that.
 */
#pragma once

#include "modules/appabstractuimodulebase.h"

#include <atomic>

// Forward declarations suffice here, since a QSharedPointer takes its deleter along from where the
// object was created; code that calls into one of these needs its header.
class AbstractDownloadManagerKpi;
class AbstractDownloadsInfos3Keeper;
class AbstractDownloadsInfosFlagsTracker;
class AbstractDownloadsInfosKeeper;
class AbstractDownloadsRunTimeInfosFlagsTracker;
class AbstractDownloadsRunTimeInfosKeeper;
class AbstractDownloadsScheduleRecordsKeeper;
class AbstractDownloadsStatsKeeper;
class AbstractItemsPreviewsAsyncProvider;
class AbstractNewDownloadsRequestsKeeper;
class AbstractUiDownloadsInfos;
class AbstractUiDownloadsInfos3;
class AbstractUiDownloadsLogics;
class AbstractUiDownloadsModel;
class AbstractUiDownloadsModelTracker;
class AbstractUiDownloadsPowerManagement;
class AbstractUiDownloadsPreviewsInfos;
class AbstractUiDownloadsSpeedTracker;
class AbstractUiDownloadsStats;
class AbstractUiDownloadsTagsHelper;
class AbstractUiDownloadsTagsManager;
class AbstractUiDownloadsTagsManagerHelper;
class AbstractUiDownloadsTracker;
class AbstractUiNewDownloadsRequests;
class AppAbstractUiFrontendAsyncLoadManager;
class AppAbstractUiSettingsApply;
class DefaultDownloadOptionsManager;
class ParentsWithChildDownloadsSummInfoManager;
class QtAbstractIgnoreSslCertificateErrorsRequestor;
class QtAbstractTwoWayNetworkAuthRequestor;
class QtAppAbstractSettingsManager;
class QtToggleSwitchMirrorObject;
class TrafficUsageModesSettings;

// Where new-download requests come from: the incoming-downloads module's
// request keeper and its counter of new download ids.
struct AppUiIncomingDownloads
{
    QSharedPointer<AbstractNewDownloadsRequestsKeeper> requestsKeeper;
    // One counter for all its holders: ids stay unique only if each is taken in a single atomic
    // step, such as fetch_add, not by a separate read and write.
    QSharedPointer<std::atomic<qint64>> nextDownloadId;
};

// "UiFrontend": everything the QML user interface binds to. A variant fills
// the members from the engine of this process or from the connection to
// another one; this base holds what both share.
class AppAbstractUiFrontendModule : public AppAbstractUiModuleBase
{
    Q_OBJECT
public:
    explicit AppAbstractUiFrontendModule(AppUiIncomingDownloads incomingDownloads, QObject* parent = nullptr);
    ~AppAbstractUiFrontendModule() override;

    // Declaration order sets destruction order: what is still held when the module dies goes from
    // the last field up to this one. A new field belongs after those its object relies on.
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> m_runTimeInfosKeeper;
    QSharedPointer<AbstractDownloadsInfos3Keeper> m_infos3Keeper;
    QSharedPointer<AbstractDownloadsRunTimeInfosFlagsTracker> m_runTimeInfosFlagsTracker;
    QSharedPointer<ParentsWithChildDownloadsSummInfoManager> m_parentsSummInfoManager;
    QSharedPointer<AbstractDownloadsStatsKeeper> m_downloadsStatsKeeper;
    QSharedPointer<AbstractUiDownloadsModel> m_downloadsModel;
    QSharedPointer<AbstractUiDownloadsModelTracker> m_downloadsModelTracker;
    QSharedPointer<AbstractUiDownloadsInfos> m_downloadsInfos;
    QSharedPointer<AbstractUiDownloadsInfos3> m_downloadsInfos3;
    QSharedPointer<AbstractUiDownloadsLogics> m_downloadsLogics;
    QSharedPointer<AbstractUiDownloadsStats> m_downloadsStats;
    // Filled and cleared by createNewDownloadsRequests, from the handles in
    // m_incomingDownloadsModule.
    QSharedPointer<AbstractUiNewDownloadsRequests> m_newDownloadsRequests;
    QSharedPointer<AbstractDownloadsInfosFlagsTracker> m_infosFlagsTracker;
    QSharedPointer<QtAppAbstractSettingsManager> m_settings;
    QSharedPointer<TrafficUsageModesSettings> m_trafficUsageModesSettings;
    QSharedPointer<DefaultDownloadOptionsManager> m_defaultDownloadOptions;
    QSharedPointer<AppAbstractUiSettingsApply> m_settingsApply;
    QSharedPointer<QtToggleSwitchMirrorObject> m_allowedNetworkMonitor;
    QSharedPointer<QtToggleSwitchMirrorObject> m_networkOnlineMonitor;
    QSharedPointer<AbstractUiDownloadsTracker> m_uiDownloadsTracker;
    QSharedPointer<AbstractUiDownloadsSpeedTracker> m_uiDownloadsSpeedTracker;
    QSharedPointer<AbstractUiDownloadsPowerManagement> m_powerManagement;
    QSharedPointer<QtAbstractTwoWayNetworkAuthRequestor> m_networkAuthRequestor;
    QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> m_scheduleRecordsKeeper;
    // Goes with the module, not with initialize(false).
    QSharedPointer<AbstractItemsPreviewsAsyncProvider> m_itemsPreviewsProvider;
    QSharedPointer<AbstractUiDownloadsPreviewsInfos> m_downloadsPreviewsInfos;
    QSharedPointer<AbstractUiDownloadsTagsManager> m_downloadsTagsManager;
    QSharedPointer<AbstractUiDownloadsTagsHelper> m_downloadsTagsHelper;
    QSharedPointer<AbstractUiDownloadsTagsManagerHelper> m_downloadsTagsManagerHelper;
    QSharedPointer<QtAbstractIgnoreSslCertificateErrorsRequestor> m_ignoreSslCertsErrorsRequestor;
    QSharedPointer<AppAbstractUiFrontendAsyncLoadManager> m_asyncLoadManager;
    QSharedPointer<AbstractDownloadManagerKpi> m_downloadManagerKpi;
    // Const, so it outlasts a release: a later createNewDownloadsRequests(true) is given the same
    // keeper and counter, and the count goes on instead of starting over.
    const AppUiIncomingDownloads m_incomingDownloadsModule;

protected:
    // First thing in either variant's initialize.
    void createNewDownloadsRequests(bool create);
};
