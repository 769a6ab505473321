#pragma once

#include "app/qt/qtabstractmodule.h"

#include <QSharedPointer>
#include <functional>

class AbstractDownloadsErrorsReportsManager;
class AbstractDownloadsSpeedTracker;
class AbstractDownloadsTracker;
class AbstractFailedDownloadsTracker;
class AbstractUiDownloadBuildAndAdd;
class AbstractUiDownloadFileCryptographicHash;
class AbstractUiDownloadsAutoRetryManager;
class AbstractUiDownloadsManager;
class AbstractUiDownloadsModules;
class AbstractUiDownloadsScheduler;
class AbstractUiExportImport;
class AbstractUiFilesOps;
class AbstractUiMoveDownloadsFilesManager;
class AbstractUiRecentFolders;
class AbstractUiRenameDownloadsFilesManager;
class AbstractUiSoundNotificationsManager;
class AbstractUiStoragesManager;
class AppNotificationEventsGenerator;
class SmartDownloadsTracker;

// What every user interface module holds: the UI services under the same
// names, null until the module's initialize(true) and again after
// initialize(false). Constructing one makes the UI enumerations known to the
// meta-type system before any UI object exists.
class AppAbstractUiModuleBase : public QtAbstractModule
{
    Q_OBJECT
public:
    explicit AppAbstractUiModuleBase(QObject* parent = nullptr);
    ~AppAbstractUiModuleBase() override;

    QSharedPointer<AbstractUiDownloadBuildAndAdd> m_downloadBuildAndAdd;
    QSharedPointer<AbstractUiDownloadsManager> m_downloadsManager;
    QSharedPointer<AbstractUiMoveDownloadsFilesManager> m_moveDownloadsFilesManager;
    QSharedPointer<AbstractUiRenameDownloadsFilesManager> m_renameDownloadsFilesManager;
    QSharedPointer<AbstractUiDownloadFileCryptographicHash> m_downloadFileCryptographicHash;
    QSharedPointer<AbstractUiDownloadsScheduler> m_downloadsScheduler;
    QSharedPointer<AbstractUiStoragesManager> m_storagesManager;
    QSharedPointer<AbstractUiExportImport> m_exportImport;
    QSharedPointer<AbstractUiFilesOps> m_filesOps;
    QSharedPointer<AbstractDownloadsTracker> m_downloadsTracker;
    QSharedPointer<AbstractDownloadsSpeedTracker> m_downloadsSpeedTracker;
    QSharedPointer<AbstractFailedDownloadsTracker> m_failedDownloadsTracker;
    QSharedPointer<SmartDownloadsTracker> m_smartDownloadsTracker;
    QSharedPointer<AbstractUiSoundNotificationsManager> m_soundNotificationsManager;
    QSharedPointer<AppNotificationEventsGenerator> m_notificationEventsGenerator;
    // Null when the engine sends no error reports.
    QSharedPointer<AbstractDownloadsErrorsReportsManager> m_downloadsErrorsReportsManager;
    QSharedPointer<AbstractUiDownloadsAutoRetryManager> m_downloadsAutoRetryManager;
    QSharedPointer<AbstractUiDownloadsModules> m_downloadsModules;
    QSharedPointer<AbstractUiRecentFolders> m_recentFolders;

protected:
    // Runs `body` between the module's running reports and its "started" and
    // "finished" lines.
    void runInitialize(bool init, const std::function<void()>& body);
};
