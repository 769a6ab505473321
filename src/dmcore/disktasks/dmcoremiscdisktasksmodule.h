/*
 * Gathers the objects that work on files the engine has downloaded: tracking missing ones, moving,
 * renaming, hashing, converting, scanning, and starting an external program. The constructor takes
 * the collaborators, initialize() makes and releases the public members, and other code reaches
 * the work through those members. A stop can outlast the call that asked for it, because tasks may
 * still be running; the private slot and the two halves of the stop exist for that wait. The
 * module reads the engine's objects, so its own life from start to stop has to lie inside the
 * engine's.
 */
#pragma once

#include <QSharedPointer>
#include <QString>
#include <QWeakPointer>

#include "app/qt/qtabstractmodule.h"

// Forward declarations are enough here, as the types appear only inside smart pointers, and
// QSharedPointer keeps the deleter it got at creation. Code that calls through a member has to
// include that type's header itself.
class AbstractDownloadFileCryptographicHash;
class AbstractDownloadFileCryptographicHashRunTimeInfosUpdater;
class AbstractDownloadFilesFfmpegConverter;
class AbstractDownloadFilesToMp3Converter;
class AbstractDownloadFilesToMp4Converter;
class AbstractDownloadProcessLaunchManager;
class AbstractDownloadsAutomaticVirusChecker;
class AbstractDownloadsMissingFilesTracker;
class AbstractDownloadsMoveFilesManager;
class AbstractDownloadsMoveFilesRunTimeInfosUpdater;
class AbstractDownloadsRenameFilesManager;
class AbstractDownloadsStoragesAvailableSpaceManager;
class AbstractDownloadsVirusChecker;
class DmCoreMiscDiskTasksSettingsApply;
class ExternalAppLauncherForFinishedDownloads;
class QtProcessLaunchManagerAppAutoShutdownPreventObject;
class DmCoreDownloadsModule;
class MultiThreadedSqlDatabaseManager;
class PortablePathsMapper;
class QtAppAbstractSettingsManager;
class QtAppAutoShutdownPreventCompositeObject;
class QtEasyFileSystemWatcher;
class QtFfmpegManager;
class QtFileOpsThreadsManager;
class QtKnownAntivirusesManager;
class QtProcessLaunchManager;
class QtStoragesMonitor;

// The engine's work on downloaded files, in a file-operations thread: its
// objects are made by initialize(true) in a fixed order over the engine's
// objects and released in the reverse order once running tasks have ended.
class DmCoreMiscDiskTasksModule : public QtAbstractModule
{
    Q_OBJECT
public:
    // The weak parameters (db, fileOpsThreadsManager, ffmpegManager) are not kept alive by this
    // module, so each use has to take a strong reference and test it. The shared ones live at
    // least as long as the module.
    DmCoreMiscDiskTasksModule(QWeakPointer<MultiThreadedSqlDatabaseManager> db,
                              QSharedPointer<DmCoreDownloadsModule> engine, QString appFolderName,
                              QString appDisplayName, QWeakPointer<QtFileOpsThreadsManager> fileOpsThreadsManager,
                              QWeakPointer<QtFfmpegManager> ffmpegManager,
                              QSharedPointer<QtAppAbstractSettingsManager> settings,
                              QSharedPointer<QtKnownAntivirusesManager> knownAntivirusesManager,
                              QSharedPointer<PortablePathsMapper> pathsMapper,
                              QSharedPointer<QtStoragesMonitor> storagesMonitor,
                              QSharedPointer<QtEasyFileSystemWatcher> fileSystemWatcher, QObject* parent = nullptr);
    ~DmCoreMiscDiskTasksModule() override;

    // One entry for both directions. Since a stop waits for running tasks, the return of
    // initialize(false) does not mean that the objects are gone.
    void initialize(bool init) override;
    // Set before the start: the missing files' first pass over every download
    // then waits for releaseMissingFilesCheck(), so that a window shows its
    // list first.
    void setMissingFilesCheckHeldAtStart(bool held) { m_missingFilesCheckHeld = held; }
    // Ends that hold; from any thread, nothing otherwise.
    void releaseMissingFilesCheck();

    // The members from here on are null until the start has made them, so a reader has to keep
    // between the end of the start and the beginning of the stop.
    QSharedPointer<AbstractDownloadsMissingFilesTracker> m_missingFilesTracker;
    QSharedPointer<AbstractDownloadsMoveFilesManager> m_moveFilesManager;
    QSharedPointer<AbstractDownloadsMoveFilesRunTimeInfosUpdater> m_moveFilesRunTimeInfosUpdater;
    QSharedPointer<AbstractDownloadsRenameFilesManager> m_renameFilesManager;
    QSharedPointer<AbstractDownloadsStoragesAvailableSpaceManager> m_storagesAvailableSpaceManager;
    QSharedPointer<AbstractDownloadFileCryptographicHash> m_fileCryptographicHash;
    QSharedPointer<AbstractDownloadFileCryptographicHashRunTimeInfosUpdater> m_fileCryptographicHashRunTimeInfosUpdater;
    QSharedPointer<AbstractDownloadFilesFfmpegConverter> m_ffmpegConverter;
    QSharedPointer<AbstractDownloadFilesToMp3Converter> m_mp3Converter;
    QSharedPointer<AbstractDownloadFilesToMp4Converter> m_mp4Converter;
    QSharedPointer<AbstractDownloadsVirusChecker> m_virusChecker;
    QSharedPointer<AbstractDownloadsAutomaticVirusChecker> m_automaticVirusChecker;
    QSharedPointer<ExternalAppLauncherForFinishedDownloads> m_externalAppLauncher;
    // Its constructor takes the two virus checkers and the launcher and applies the settings to
    // them at once, so it has to be made after them. It also shares their ownership: resetting
    // those members alone does not destroy them while this object lives.
    QSharedPointer<DmCoreMiscDiskTasksSettingsApply> m_settingsApply;
    // While a scan or a conversion runs it holds off an automatic shutdown;
    // the application's automatic shutdown takes it beside the engine's.
    QSharedPointer<QtAppAutoShutdownPreventCompositeObject> m_autoShutdownPreventer;

private slots:
    // Has no argument, so it learns nothing from the signal about which object reported or whether
    // that one is running; the state has to be asked for.
    void onObjectRunning();

private:
    void start();
    void stop();
    void createAutoShutdownPreventers();
    void finishDeinitialization();

    QWeakPointer<MultiThreadedSqlDatabaseManager> m_db;
    // Strong, which keeps the engine module but not the engine's objects: those go at the engine's
    // own stop. This module therefore starts after the engine has finished starting and stops
    // before the engine begins to stop.
    QSharedPointer<DmCoreDownloadsModule> m_engine;
    QString m_appFolderName;
    QString m_appDisplayName;
    QWeakPointer<QtFileOpsThreadsManager> m_fileOpsThreadsManager;
    QWeakPointer<QtFfmpegManager> m_ffmpegManager;
    QSharedPointer<QtAppAbstractSettingsManager> m_settings;
    QSharedPointer<QtKnownAntivirusesManager> m_knownAntivirusesManager;
    QSharedPointer<PortablePathsMapper> m_pathsMapper;
    QSharedPointer<QtStoragesMonitor> m_storagesMonitor;
    QSharedPointer<QtEasyFileSystemWatcher> m_fileSystemWatcher;

    QSharedPointer<QtProcessLaunchManager> m_processLauncher;
    QSharedPointer<AbstractDownloadProcessLaunchManager> m_downloadProcessLaunchManager;
    QSharedPointer<QtProcessLaunchManagerAppAutoShutdownPreventObject> m_processesAutoShutdownPreventer;
    QSharedPointer<QtProcessLaunchManagerAppAutoShutdownPreventObject> m_ffmpegAutoShutdownPreventer;
    bool m_stopping = false;
    // False unless the setter was called, so by default the first pass is not held. The setter
    // writes it directly, without a change of thread, which is why it belongs before the start.
    bool m_missingFilesCheckHeld = false;
};
