#pragma once

#include <QSharedPointer>

class AbstractDownloadsInfos3Keeper;
class AbstractDownloadsInfosChanger;
class AbstractItemsPreviewsKeeper;
class AbstractDownloadsInfosKeeper;
class AbstractDownloadsPreviewsInfosKeeper;
class AbstractDownloadsRunTimeInfosKeeper;
class AbstractDownloadsScheduleRecordsKeeper;
class AbstractDownloadsErrorsReportsManager;
class AbstractDownloadsModules;
class AbstractDownloadsTagsManager;
class AbstractUiDownloadBuildAndAdd;
class AbstractUiDownloadFileCryptographicHash;
class AbstractUiDownloadsAutoRetryManager;
class AbstractUiDownloadsScheduler;
class AbstractUiExportImport;
class AbstractUiFilesOps;
class AbstractUiMoveDownloadsFilesManager;
class AbstractUiRenameDownloadsFilesManager;
class AbstractUiSoundNotificationsManager;
class AbstractUiStoragesManager;
class DownloadsTagsDetailsKeeper;
class ShortBlobUrlsManager;
class AbstractUiDownloadsManager;
class AbstractUiRecentFolders;
class IncomingDownloadsModule;
class QtAppAbstractSettingsManager;
class QtToggleSwitchObject;
class QtTwoWayIgnoreSslCertificateErrorsRequestor;
class QtTwoWayNetworkAuthRequestor;

// The engine and UI backend objects that the parts of every engine connection
// are built on, shared by all connections. The program fills it from its
// modules; tests and the test engine fill it directly. A null member leaves
// its part out.
struct AppRemoteBackendPartsSources
{
    QSharedPointer<AbstractDownloadsInfosKeeper> infos;
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos;
    QSharedPointer<AbstractDownloadsInfos3Keeper> infos3;
    QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> scheduleRecords;
    QSharedPointer<AbstractDownloadsPreviewsInfosKeeper> previewsInfos;
    QSharedPointer<QtAppAbstractSettingsManager> settings;
    QSharedPointer<QtToggleSwitchObject> allowedNetworkMonitor;
    QSharedPointer<QtToggleSwitchObject> networkOnlineMonitor;
    QSharedPointer<AbstractUiRecentFolders> recentFolders;
    QSharedPointer<AbstractDownloadsInfosChanger> infosChanger;
    QSharedPointer<QtTwoWayNetworkAuthRequestor> networkAuthRequestor;
    QSharedPointer<QtTwoWayIgnoreSslCertificateErrorsRequestor> sslErrorsRequestor;
    QSharedPointer<AbstractItemsPreviewsKeeper> itemsPreviews;
    // Builds take their ids from the module's shared request-id counter.
    QSharedPointer<AbstractUiDownloadBuildAndAdd> buildAndAdd;
    QSharedPointer<IncomingDownloadsModule> incomingDownloads;
    QSharedPointer<AbstractUiDownloadsManager> downloadsManager;
    QSharedPointer<AbstractUiMoveDownloadsFilesManager> moveFilesManager;
    QSharedPointer<AbstractUiRenameDownloadsFilesManager> renameFilesManager;
    QSharedPointer<AbstractUiDownloadFileCryptographicHash> fileHash;
    QSharedPointer<AbstractUiDownloadsScheduler> scheduler;
    QSharedPointer<AbstractUiStoragesManager> storagesManager;
    QSharedPointer<AbstractDownloadsTagsManager> tagsManager;
    QSharedPointer<DownloadsTagsDetailsKeeper> tagsDetails;
    QSharedPointer<AbstractUiExportImport> exportImport;
    QSharedPointer<AbstractUiFilesOps> filesOps;
    QSharedPointer<AbstractUiSoundNotificationsManager> soundNotifications;
    // May be null in an engine that has one: the part then answers for it.
    QSharedPointer<AbstractDownloadsErrorsReportsManager> errorsReports;
    QSharedPointer<AbstractUiDownloadsAutoRetryManager> autoRetry;
    // The engine's downloads modules, which every connection sees through its
    // own UI object, and their store of uploaded bytes.
    QSharedPointer<AbstractDownloadsModules> downloadsModules;
    QSharedPointer<ShortBlobUrlsManager> shortBlobs;
};
