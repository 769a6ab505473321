#pragma once

#include <QDateTime>
#include <QDir>
#include <QObject>
#include <QSharedPointer>
#include <QSize>
#include <QWeakPointer>
#include <atomic>
#include <functional>

#include "applaunchmode.h"
#include "qt/misc/qttasksspeedstracker.h"

class AppCommandLine;
class AppCoreConfig;
class AppCoreInitStates;
class AppDataAccessHelper;
class AppFeaturesManager;
class AppLocalizationManager;
class AppMessageDialogs;
class AppMiscData;
class AppQSettings;
class AppQSettingsInSystem;
class AppServerQueryHelper;
class AppSettingsManager;
class AppSystemDefaultUserAgentManager;
class AppSystemDefaultWebBrowserManager;
class AppUsersGroupsManager;
class AppUuidManager;
class ItemsPreviewsKeeperInSqlDb;
class MultiThreadedSqlDatabaseManager;
class PortableVersionManager;
class QFileIconProvider;
class QMimeDatabase;
class QThread;
class QtAppConfigBase;
class QtAppLastShutDownTimeManager;
class QtAppMiscDataCachedSqlTable;
class QtDenoManager;
class QtEasyFileSystemWatcher;
class QtFfmpegAvMerger;
class QtFfmpegManager;
class QtFfmpegVideoFileThumbnailExtractor;
class QtFfmpegVideoFileThumbnailExtractor2;
class QtFileOpsThreadsManager;
class QtFilesAssociatedIcons;
class QtFilesAssociatedIconsAsPreviews;
class QtForbiddenStoragesManager;
class QtKnownAntivirusesManager;
class QtMountedStoragesLimitedProvider;
class QtMountedStoragesRefresher;
class QtOsAutomaticSleepPrevent;
class QtOsComputerShutdown;
class QtPathEnvVarManager;
class QtProcessSandboxManager;
class QtPythonManager;
class QtSqlDatabaseBackupManager;
class QtStoragesMonitor;
class SqlDatabaseVacuumMgr;
class UrlChecker;

// The core services of one run of the main program: where its data lives,
// the INI settings, the command line, the database and the process-wide
// services made in named, timed start-up steps. Every step makes its objects
// once. Lives in the main thread.
class CommonAppCoreHelper : public QObject
{
    Q_OBJECT
public:
    // The files' icons and their previews. They need Qt Widgets and Gui,
    // which a process without windows (the engine alone) does not load.
    struct FileIcons
    {
        QSharedPointer<QFileIconProvider> provider;
        QSharedPointer<QtFilesAssociatedIcons> icons;
        QSharedPointer<QtFilesAssociatedIconsAsPreviews> asPreviews;
    };
    using FileIconsMaker =
            std::function<FileIcons(QSharedPointer<QMimeDatabase> mimeDatabase, QSize iconSize, QSize previewSize)>;

    // What a program with windows or a test hands in; empty members take
    // the headless choice: answers logged with their defaults, no icons.
    struct Environment
    {
        // The folder of the program (ffmpeg, translations, portable data).
        QString programDir;
        QSharedPointer<AppMessageDialogs> dialogs;
        FileIconsMaker fileIcons;
    };

    CommonAppCoreHelper(const QDateTime& startTime, bool restarted, bool selfTest, bool wipeSelfTestData,
                        QObject* parent = nullptr);
    CommonAppCoreHelper(const QDateTime& startTime, bool restarted, bool selfTest, bool wipeSelfTestData,
                        const Environment& environment, QObject* parent = nullptr);
    ~CommonAppCoreHelper() override;

    void setLaunchMode(const AppLaunchMode& mode);
    void parseCommandLine();
    // In place of the one parseCommandLine would read, for a test.
    void setCommandLine(QSharedPointer<AppCommandLine> commandLine) { m_commandLine = std::move(commandLine); }

    // Opens the database (verified and restored from its backup when
    // `verifyAndRestore`) and makes the services that live on it; on failure
    // asks whether to erase it. False ends the run.
    bool loadDatabase(bool verifyAndRestore);
    // Set before loadDatabase: the opening verifies only the schema and leaves
    // the check of every page to checkDatabaseLater(), unless the last run's
    // late check found damage.
    void deferDatabaseQuickCheck(bool defer) { m_deferQuickCheck = defer; }
    // The deferred check, in a thread of its own; on damage the user is told,
    // the restore from the backup comes at the next start, and `restart`
    // runs when the user wants it now.
    void checkDatabaseLater(std::function<void()> restart);
    void releaseDatabaseObjects();
    // The database step alone: opens (verified and restored when asked) and
    // makes the services on it; `failed` tells why false, and nothing asks.
    bool openDatabase(bool verifyAndRestore, bool& failed);

    void createLastShutDownTimeManager(int readOnly);
    void createUuidIfRequired();
    void initWorkers(const QtTasksSpeedsTracker::RunningTask& parentTask);
    void initLocalization();
    void releaseWorkers();

    // Why this run must not start (the data folder is not safe to use); the
    // helper made nothing then, and only this and the destructor may be called.
    QString dataFolderRefusal() const { return m_dataFolderRefusal; }
    // How many entries of a looser data folder this start made private.
    int tightenedEntries() const { return m_tightenedEntries; }
    QDateTime startTime() const { return m_startTime; }
    bool restarted() const { return m_restarted; }
    bool selfTestMode() const { return m_selfTestMode; }
    const AppLaunchMode& launchMode() const { return m_launchMode; }
    QDir programDir() const { return m_programDir; }
    QSharedPointer<AppMessageDialogs> dialogs() const { return m_dialogs; }

    QSharedPointer<QtPathEnvVarManager> pathEnvVarManager() const { return m_pathEnvVarManager; }
    QSharedPointer<AppCommandLine> commandLine() const { return m_commandLine; }
    QSharedPointer<AppFeaturesManager> featuresManager() const { return m_featuresManager; }
    QSharedPointer<PortableVersionManager> portableVersionManager() const { return m_portableVersionManager; }
    QSharedPointer<AppCoreConfig> config() const { return m_config; }
    QSharedPointer<AppDataAccessHelper> dataAccessHelper() const { return m_dataAccessHelper; }
    QSharedPointer<AppQSettings> qsettings() const { return m_qsettings; }
    QSharedPointer<AppQSettingsInSystem> qsettingsInSystem() const { return m_qsettingsInSystem; }
    QSharedPointer<MultiThreadedSqlDatabaseManager> databaseManager() const { return m_databaseManager; }
    QSharedPointer<SqlDatabaseVacuumMgr> vacuumManager() const { return m_vacuumManager; }
    QSharedPointer<AppSettingsManager> settingsManager() const { return m_settingsManager; }
    QSharedPointer<QtOsAutomaticSleepPrevent> sleepPreventer() const { return m_sleepPreventer; }
    QSharedPointer<QtOsComputerShutdown> computerShutdown() const { return m_computerShutdown; }
    QSharedPointer<QtFfmpegManager> ffmpegManager() const { return m_ffmpegManager; }
    QSharedPointer<QtFfmpegAvMerger> avMerger() const { return m_avMerger; }
    QSharedPointer<QtAppMiscDataCachedSqlTable> miscDataTable() const { return m_miscDataTable; }
    QSharedPointer<AppMiscData> miscData() const { return m_miscData; }
    QSharedPointer<QtFileOpsThreadsManager> fileOpsThreadsManager() const { return m_fileOpsThreadsManager; }
    QSharedPointer<QtFilesAssociatedIconsAsPreviews> filesAssociatedIconsAsPreviews() const
    {
        return m_filesAssociatedIconsAsPreviews;
    }
    QSharedPointer<QtFilesAssociatedIcons> filesAssociatedIcons() const { return m_filesAssociatedIcons; }
    QSharedPointer<QMimeDatabase> mimeDatabase() const { return m_mimeDatabase; }
    QSharedPointer<QFileIconProvider> fileIconProvider() const { return m_fileIconProvider; }
    QSharedPointer<ItemsPreviewsKeeperInSqlDb> itemsPreviewsKeeper() const { return m_itemsPreviewsKeeper; }
    QSharedPointer<QtFfmpegVideoFileThumbnailExtractor2> videoThumbnailExtractor() const
    {
        return m_videoThumbnailExtractor2;
    }
    QSharedPointer<AppLocalizationManager> localizationManager() const { return m_localizationManager; }
    QSharedPointer<QtMountedStoragesRefresher> storagesRefresher() const { return m_storagesRefresher; }
    QSharedPointer<QtSqlDatabaseBackupManager> backupManager() const { return m_backupManager; }
    QSharedPointer<QtKnownAntivirusesManager> knownAntivirusesManager() const { return m_knownAntivirusesManager; }
    QSharedPointer<AppServerQueryHelper> serverQueryHelper() const { return m_serverQueryHelper; }
    QSharedPointer<QtAppLastShutDownTimeManager> lastShutDownTimeManager() const { return m_lastShutDownTimeManager; }
    QSharedPointer<AppCoreInitStates> initStates() const { return m_initStates; }
    QSharedPointer<AppUuidManager> uuidManager() const { return m_uuidManager; }
    QSharedPointer<QtMountedStoragesLimitedProvider> storagesProvider() const { return m_storagesProvider; }
    QSharedPointer<QtStoragesMonitor> storagesMonitor() const { return m_storagesMonitor; }
    QSharedPointer<QtForbiddenStoragesManager> forbiddenStoragesManager() const { return m_forbiddenStoragesManager; }
    QSharedPointer<QtEasyFileSystemWatcher> fileSystemWatcher() const { return m_fileSystemWatcher; }
    QSharedPointer<UrlChecker> urlChecker() const { return m_urlChecker; }
    QSharedPointer<QtPythonManager> pythonManager() const { return m_pythonManager; }
    QSharedPointer<QtDenoManager> denoManager() const { return m_denoManager; }
    QSharedPointer<AppSystemDefaultUserAgentManager> systemDefaultUserAgentManager() const
    {
        return m_systemDefaultUserAgentManager;
    }
    QSharedPointer<AppSystemDefaultWebBrowserManager> systemDefaultWebBrowserManager() const
    {
        return m_systemDefaultWebBrowserManager;
    }
    QSharedPointer<AppUsersGroupsManager> usersGroupsManager() const { return m_usersGroupsManager; }
    QSharedPointer<QtProcessSandboxManager> sandboxManager() const { return m_sandboxManager; }
    QString settingsLocale() const { return m_settingsLocale; }

public slots:
    void reloadLocaleIfRequiredBySettings();

private:
    bool restoreDatabase();
    void onLateCheckFoundDamage(const std::function<void()>& restart);
    bool isDatabaseReadable();
    void importLegacyValuesIntoDatabase();
    // Once: the passwords that stored links (and the backups' copies of them) hold in their URLs.
    void moveLinkPasswordsOutOfStoredUrls();
    void performVersionAndMachineBookkeeping();
    // Removes the database file with its journal, WAL and shared-memory
    // companions; false when one of them stays.
    bool eraseDatabaseFiles();

    void initFileOpsThreadsManager(const QtTasksSpeedsTracker::RunningTask& task);
    void initStoragesProvider(const QtTasksSpeedsTracker::RunningTask& task);
    void initStoragesMonitor(const QtTasksSpeedsTracker::RunningTask& task);
    void initFileSystemWatcher(const QtTasksSpeedsTracker::RunningTask& task);
    void initFfmpeg(const QtTasksSpeedsTracker::RunningTask& task);
    void initSandboxManager();
    void initPythonManager();
    void initDenoManager();
    void initMisc(const QtTasksSpeedsTracker::RunningTask& task);
    void initItemsPreviews(const QtTasksSpeedsTracker::RunningTask& task);
    QString ffmpegFolder() const;

    void applyLocale();

    QDateTime m_startTime;
    bool m_restarted = false;
    bool m_selfTestMode = false;
    AppLaunchMode m_launchMode;
    QDir m_programDir;
    QSharedPointer<AppMessageDialogs> m_dialogs;
    FileIconsMaker m_fileIconsMaker;
    bool m_itemsPreviewsMade = false;
    QSharedPointer<QtPathEnvVarManager> m_pathEnvVarManager;
    QSharedPointer<AppCommandLine> m_commandLine;
    QSharedPointer<AppFeaturesManager> m_featuresManager;
    QSharedPointer<QtAppConfigBase> m_baseConfig;
    QSharedPointer<PortableVersionManager> m_portableVersionManager;
    QSharedPointer<AppCoreConfig> m_config;
    QSharedPointer<AppDataAccessHelper> m_dataAccessHelper;
    QSharedPointer<AppQSettings> m_qsettings;
    QSharedPointer<AppQSettingsInSystem> m_qsettingsInSystem;
    QSharedPointer<MultiThreadedSqlDatabaseManager> m_databaseManager;
    QSharedPointer<SqlDatabaseVacuumMgr> m_vacuumManager;
    QSharedPointer<AppSettingsManager> m_settingsManager;
    QSharedPointer<QtOsAutomaticSleepPrevent> m_sleepPreventer;
    QSharedPointer<QtOsComputerShutdown> m_computerShutdown;
    QSharedPointer<QtFfmpegManager> m_ffmpegManager;
    QSharedPointer<QtFfmpegAvMerger> m_avMerger;
    QSharedPointer<QtAppMiscDataCachedSqlTable> m_miscDataTable;
    QSharedPointer<AppMiscData> m_miscData;
    QSharedPointer<QtFileOpsThreadsManager> m_fileOpsThreadsManager;
    QSharedPointer<QtFilesAssociatedIconsAsPreviews> m_filesAssociatedIconsAsPreviews;
    QSharedPointer<QtFilesAssociatedIcons> m_filesAssociatedIcons;
    QSharedPointer<QMimeDatabase> m_mimeDatabase;
    QSharedPointer<QFileIconProvider> m_fileIconProvider;
    QSharedPointer<ItemsPreviewsKeeperInSqlDb> m_itemsPreviewsKeeper;
    QSharedPointer<QtFfmpegVideoFileThumbnailExtractor> m_videoThumbnailExtractor;
    QSharedPointer<QtFfmpegVideoFileThumbnailExtractor2> m_videoThumbnailExtractor2;
    QSharedPointer<AppLocalizationManager> m_localizationManager;
    QSharedPointer<QtMountedStoragesRefresher> m_storagesRefresher;
    QSharedPointer<QtSqlDatabaseBackupManager> m_backupManager;
    QSharedPointer<QtKnownAntivirusesManager> m_knownAntivirusesManager;
    QSharedPointer<AppServerQueryHelper> m_serverQueryHelper;
    QSharedPointer<QtAppLastShutDownTimeManager> m_lastShutDownTimeManager;
    QSharedPointer<AppCoreInitStates> m_initStates;
    QSharedPointer<AppUuidManager> m_uuidManager;
    QSharedPointer<QtMountedStoragesLimitedProvider> m_storagesProvider;
    QSharedPointer<QtStoragesMonitor> m_storagesMonitor;
    QSharedPointer<QtForbiddenStoragesManager> m_forbiddenStoragesManager;
    QSharedPointer<QtEasyFileSystemWatcher> m_fileSystemWatcher;
    QSharedPointer<UrlChecker> m_urlChecker;
    QSharedPointer<QtPythonManager> m_pythonManager;
    QSharedPointer<QtDenoManager> m_denoManager;
    QSharedPointer<AppSystemDefaultUserAgentManager> m_systemDefaultUserAgentManager;
    QSharedPointer<AppSystemDefaultWebBrowserManager> m_systemDefaultWebBrowserManager;
    QSharedPointer<AppUsersGroupsManager> m_usersGroupsManager;
    QSharedPointer<QtProcessSandboxManager> m_sandboxManager;
    QString m_settingsLocale;
    bool m_damageCounted = false;
    bool m_deferQuickCheck = false;
    bool m_quickCheckDeferred = false;
    QThread* m_quickCheckThread = nullptr;
    QString m_dataFolderRefusal;
    int m_tightenedEntries = 0;
};

// The user's download folder as the platform reports it.
QString systemDownloadsFolder();
