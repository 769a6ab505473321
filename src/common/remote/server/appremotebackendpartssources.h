#pragma once

#include <QSharedPointer>

class AbstractDownloadsInfos3Keeper;
class AbstractDownloadsInfosChanger;
class AbstractItemsPreviewsKeeper;
class AbstractDownloadsInfosKeeper;
class AbstractDownloadsPreviewsInfosKeeper;
class AbstractDownloadsRunTimeInfosKeeper;
class AbstractDownloadsScheduleRecordsKeeper;
class AbstractUiRecentFolders;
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
};
