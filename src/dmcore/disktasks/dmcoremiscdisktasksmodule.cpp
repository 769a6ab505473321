/*
 * Builds, runs and takes down the engine's disk work: moves, renames, hashes, conversions, virus
 * scans, the watch for missing files and the available-space manager. initialize(true) creates the
 * objects at once from the engine module's keepers and lockers. initialize(false) may finish
 * later: it aborts conversions, waits for renames, and only then releases everything and reports
 * the end. A separate release call lets the held check of missing files begin, before or after the
 * start.
 */
#include "disktasks/dmcoremiscdisktasksmodule.h"

#include <QThread>
#include <utility>

#include "app/qt/qtqobjectstracker.h"
#include "disktasks/qtmountedvolumeslogger.h"
#include "engine/dmcoredownloadsmodule.h"
#include "disktasks/dmcoremiscdisktaskssettingsapply.h"
#include "inet/qt/download/services/abstractdownloadfilecryptographichash.h"
#include "inet/qt/download/services/abstractdownloadfilecryptographichashruntimeinfosupdater.h"
#include "inet/qt/download/services/abstractdownloadfilesffmpegconverter.h"
#include "inet/qt/download/services/abstractdownloadfilestomp3converter.h"
#include "inet/qt/download/services/abstractdownloadfilestomp4converter.h"
#include "inet/qt/download/services/abstractdownloadprocesslaunchmanager.h"
#include "inet/qt/download/services/abstractdownloadsautomaticviruschecker.h"
#include "inet/qt/download/services/abstractdownloadsmissingfilestracker.h"
#include "inet/qt/download/services/abstractdownloadsmovefilesmanager.h"
#include "inet/qt/download/services/abstractdownloadsmovefilesruntimeinfosupdater.h"
#include "inet/qt/download/services/abstractdownloadsrenamefilesmanager.h"
#include "inet/qt/download/services/abstractdownloadsstoragesavailablespacemanager.h"
#include "inet/qt/download/services/abstractdownloadsviruschecker.h"
#include "inet/qt/download/services/downloadspersistentlocksinsqlmanager.h"
#include "inet/qt/download/services/externalapplauncherforfinisheddownloads.h"
#include "inet/qt/download/services/qtprocesslaunchmanagerappautoshutdownpreventobject.h"
#include "qt/media/ffmpeg/qtffmpegmanager.h"
#include "qt/db/downloads/abstractdownloadssqlserializer.h"
#include "qt/db/file/qtmovefilessqltable.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/file/qtfileopsthreadsmanager.h"
#include "qt/file/qtmovefilestaskkeeper.h"
#include "qt/file/qtmovefilestasksmanager.h"
#include "qt/misc/shutdown/qtappautoshutdownpreventcompositeobject.h"
#include "qt/process/qtprocesslaunchmanager.h"
#include "qtapplogstream.h"

// Only stores its arguments; nothing is built before initialize(true). The database,
// file-operation threads and ffmpeg manager are weak, so this module does not keep them alive.
DmCoreMiscDiskTasksModule::DmCoreMiscDiskTasksModule(
    QWeakPointer<MultiThreadedSqlDatabaseManager> db, QSharedPointer<DmCoreDownloadsModule> engine,
    QString appFolderName, QString appDisplayName, QWeakPointer<QtFileOpsThreadsManager> fileOpsThreadsManager,
    QWeakPointer<QtFfmpegManager> ffmpegManager, QSharedPointer<QtAppAbstractSettingsManager> settings,
    QSharedPointer<QtKnownAntivirusesManager> knownAntivirusesManager, QSharedPointer<PortablePathsMapper> pathsMapper,
    QSharedPointer<QtStoragesMonitor> storagesMonitor, QSharedPointer<QtEasyFileSystemWatcher> fileSystemWatcher,
    QObject* parent)
    : QtAbstractModule(parent),
      m_db(std::move(db)),
      m_engine(std::move(engine)),
      m_appFolderName(std::move(appFolderName)),
      m_appDisplayName(std::move(appDisplayName)),
      m_fileOpsThreadsManager(std::move(fileOpsThreadsManager)),
      m_ffmpegManager(std::move(ffmpegManager)),
      m_settings(std::move(settings)),
      m_knownAntivirusesManager(std::move(knownAntivirusesManager)),
      m_pathsMapper(std::move(pathsMapper)),
      m_storagesMonitor(std::move(storagesMonitor)),
      m_fileSystemWatcher(std::move(fileSystemWatcher))
{
}

DmCoreMiscDiskTasksModule::~DmCoreMiscDiskTasksModule() = default;

// Called from another thread, it posts itself to the module's own thread and returns before
// anything has happened. A call that arrives while a start or stop is running is dropped, not
// remembered: initialize(true) during a waiting stop has no effect.
void DmCoreMiscDiskTasksModule::initialize(bool init)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "initialize", Qt::QueuedConnection, Q_ARG(bool, init));
        return;
    }
    if (isInitializeRunning())
        return;
    setInitializeRunning(true, init);
    OMX_LOG_DEFAULT << "[DmCoreMiscDiskTasksModule]: initialize(" << int(init) << ") started";
    if (!init) {
        // The running state stays set here; finishDeinitialization() clears it, possibly after
        // several turns of the event loop.
        stop();
        return;
    }
    // Written within the start, so the list stands between its two lines.
    auto* volumesLogger = trackQObject(new QtMountedVolumesLogger);
    volumesLogger->log();
    volumesLogger->deleteLater();
    start();
    OMX_LOG_DEFAULT << "[DmCoreMiscDiskTasksModule]: initialize(" << 1 << ") finished";
    setInitializeRunning(false, true);
}

// Can be called from any thread and more than once. Before the start it only clears the flag,
// which start() then hands to the new tracker; after it, the living tracker is told directly.
void DmCoreMiscDiskTasksModule::releaseMissingFilesCheck()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &DmCoreMiscDiskTasksModule::releaseMissingFilesCheck);
        return;
    }
    // Reads and clears the flag in one step, so a second call ends here.
    if (!std::exchange(m_missingFilesCheckHeld, false))
        return;
    OMX_LOG_DEFAULT << "[DmCoreMiscDiskTasksModule]: the check of missing files begins";
    if (m_missingFilesTracker)
        m_missingFilesTracker->setWholePassHeld(false);
}

// Each object is created after those its constructor takes, so the order of the blocks matters.
// The engine module must be set, as it is used without a check; the three weak owners are passed
// on even if they are gone, then as null.
void DmCoreMiscDiskTasksModule::start()
{
    const auto db = m_db.toStrongRef();
    const auto fileOps = m_fileOpsThreadsManager.toStrongRef();
    const auto ffmpeg = m_ffmpegManager.toStrongRef();
    const auto& e = *m_engine;

    m_missingFilesTracker = makeTrackedQObject<AbstractDownloadsMissingFilesTracker>(
        e.m_infosKeeper, e.m_runTimeInfosKeeper, m_fileSystemWatcher, m_storagesMonitor, e.m_mtOpsHelper);
    // Before the pass it posted runs.
    m_missingFilesTracker->setWholePassHeld(m_missingFilesCheckHeld);
    // The task keeper and the tasks manager are locals: after start() this module has no reference
    // of its own to them.
    const auto taskKeeper = makeTrackedQObject<QtMoveFilesTaskKeeper>();
    const auto tasksManager = makeTrackedQObject<QtMoveFilesTasksManager>(
        fileOps, QSharedPointer<QtMoveFilesSqlTable>::create(db), taskKeeper);
    m_moveFilesManager = makeTrackedQObject<AbstractDownloadsMoveFilesManager>(
        tasksManager, e.m_infosKeeper, e.m_batchDownloadsHelper, e.m_fullLocker, db);
    m_moveFilesRunTimeInfosUpdater =
        makeTrackedQObject<AbstractDownloadsMoveFilesRunTimeInfosUpdater>(m_moveFilesManager, e.m_runTimeInfosKeeper);
    // A finished move has put the record's new place in the keeper; it is
    // written before the move's task and lock rows go, or a crash between the
    // two would leave the record naming the emptied folder. A move's start
    // waits the same way for the records it starts from (a download's end may
    // still be in the writer's window).
    if (const auto serializer = e.m_sqlSerializer) {
        // Both kinds of connection make the emitter wait until the records are written. A blocking
        // queued call within one thread would deadlock, and a direct one across threads would run
        // the save on the wrong thread. The threads are compared once, here, so neither object may
        // be moved to another thread afterwards.
        const auto connection =
            serializer->thread() == m_moveFilesManager->thread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection;
        // save() alone is not enough: waitForWrites() keeps the emitter back until the writing is
        // done. The raw pointer is fine to capture because the serializer is also the connection's
        // context, so the connection ends with it.
        const auto store = [s = serializer.data()](const QList<qint64>& ids) {
            s->save(ids);
            s->waitForWrites();
        };
        connect(m_moveFilesManager.data(), &AbstractDownloadsMoveFilesManager::recordMoved, serializer.data(),
                [store](qlonglong id) { store({id}); }, connection);
        connect(m_moveFilesManager.data(), &AbstractDownloadsMoveFilesManager::recordsNeeded, serializer.data(), store,
                connection);
    }
    // Moves saved before the last exit go on.
    QMetaObject::invokeMethod(tasksManager.data(), &QtMoveFilesTasksManager::resumeTasks, Qt::QueuedConnection);
    m_renameFilesManager =
        makeTrackedQObject<AbstractDownloadsRenameFilesManager>(e.m_fullLocker, e.m_infosKeeper, fileOps);
    // Takes the move manager, so it has to follow it here and be released before it.
    m_storagesAvailableSpaceManager = makeTrackedQObject<AbstractDownloadsStoragesAvailableSpaceManager>(
        m_storagesMonitor, e.m_downloadsTracker, e.m_infosKeeper, m_moveFilesManager, e.m_scheduleRecordsKeeper);
    m_fileCryptographicHash =
        makeTrackedQObject<AbstractDownloadFileCryptographicHash>(e.m_infosKeeper, e.m_fullLocker, fileOps);
    m_fileCryptographicHashRunTimeInfosUpdater = makeTrackedQObject<AbstractDownloadFileCryptographicHashRunTimeInfosUpdater>(
        m_fileCryptographicHash, e.m_runTimeInfosKeeper);
    // The MP3 and MP4 converters below both work through this one, so stop() has to watch and
    // abort only this object.
    m_ffmpegConverter = makeTrackedQObject<AbstractDownloadFilesFfmpegConverter>(e.m_infosKeeper, e.m_runTimeInfosKeeper,
                                                                                 ffmpeg, e.m_fullLocker);
    m_mp3Converter = makeTrackedQObject<AbstractDownloadFilesToMp3Converter>(m_ffmpegConverter);
    m_mp4Converter = makeTrackedQObject<AbstractDownloadFilesToMp4Converter>(m_ffmpegConverter);
    // One launcher serves the download processes, virus scans among them, and is also what the
    // shutdown preventer observes.
    m_processLauncher = makeTrackedQObject<QtProcessLaunchManager>(nullptr);
    m_downloadProcessLaunchManager = makeTrackedQObject<AbstractDownloadProcessLaunchManager>(
        e.m_fullLocker, m_processLauncher, e.m_runTimeInfosKeeper);
    m_virusChecker = makeTrackedQObject<AbstractDownloadsVirusChecker>(m_downloadProcessLaunchManager, e.m_infosKeeper);
    m_automaticVirusChecker = makeTrackedQObject<AbstractDownloadsAutomaticVirusChecker>(
        m_virusChecker, e.m_downloadsTracker, e.m_infosKeeper, e.m_persistentLocksManager);
    createAutoShutdownPreventers();
    m_externalAppLauncher =
        makeTrackedQObject<ExternalAppLauncherForFinishedDownloads>(e.m_infosKeeper, e.m_smartDownloadsTracker);
    // Comes last because it is given the virus checkers and the app launcher, which must exist by
    // then.
    m_settingsApply = makeTrackedQObject<DmCoreMiscDiskTasksSettingsApply>(
        m_settings, m_knownAntivirusesManager, m_virusChecker, m_automaticVirusChecker, m_externalAppLauncher);
}

// Running scans and conversions hold off an automatic shutdown.
void DmCoreMiscDiskTasksModule::createAutoShutdownPreventers()
{
    // The composite gathers the single preventers, so one object answers for scans and conversions
    // together.
    m_autoShutdownPreventer = makeTrackedQObject<QtAppAutoShutdownPreventCompositeObject>();
    m_processesAutoShutdownPreventer = makeTrackedQObject<QtProcessLaunchManagerAppAutoShutdownPreventObject>(
        m_processLauncher.toWeakRef());
    m_autoShutdownPreventer->addObject(m_processesAutoShutdownPreventer);
    // With the ffmpeg manager gone there is nothing to observe, and the composite holds the
    // process launcher's preventer alone.
    if (const auto ffmpeg = m_ffmpegManager.toStrongRef()) {
        m_ffmpegAutoShutdownPreventer =
            makeTrackedQObject<QtProcessLaunchManagerAppAutoShutdownPreventObject>(ffmpeg.staticCast<QtProcessLaunchManager>());
        m_autoShutdownPreventer->addObject(m_ffmpegAutoShutdownPreventer);
    }
}

// Conversions are aborted, renames are let finish; the stop ends after both.
void DmCoreMiscDiskTasksModule::stop()
{
    // With neither kind of work running, the stop ends within this call; otherwise
    // onObjectRunning() carries it on.
    const bool converting = m_ffmpegConverter && m_ffmpegConverter->isRunning();
    const bool renaming = m_renameFilesManager && m_renameFilesManager->isRunning();
    if (!converting && !renaming) {
        finishDeinitialization();
        return;
    }
    // Set before the connects and the abort: if abortAll() reports its end at once,
    // onObjectRunning() must already see a stop in progress or it would ignore the signal.
    m_stopping = true;
    if (m_ffmpegConverter) {
        connect(m_ffmpegConverter.data(), &AbstractDownloadFilesFfmpegConverter::running, this,
                &DmCoreMiscDiskTasksModule::onObjectRunning);
    }
    connect(m_renameFilesManager.data(), &QtRunningObject::running, this, &DmCoreMiscDiskTasksModule::onObjectRunning);
    if (converting)
        m_ffmpegConverter->abortAll();
}

// Runs at each change of either object and goes on only when both are idle. If the conversion ends
// while a rename still runs, this returns and the rename's own signal brings it back.
void DmCoreMiscDiskTasksModule::onObjectRunning()
{
    if (!m_stopping)
        return;
    // Only the two awaited objects may end the stop.
    if (sender() != m_ffmpegConverter.data() && sender() != m_renameFilesManager.data())
        return;
    if ((m_ffmpegConverter && m_ffmpegConverter->isRunning()) || m_renameFilesManager->isRunning())
        return;
    // The sender is still inside its emit of running(false): the stop ends,
    // releasing it, once that has returned, not from within it. Released
    // before the stop is told, so that what its end hands to the Network
    // thread gets there while that thread still runs.
    m_stopping = false;
    // With m_stopping already false, a further signal before the queued call runs cannot post a
    // second one.
    QMetaObject::invokeMethod(this, &DmCoreMiscDiskTasksModule::finishDeinitialization, Qt::QueuedConnection);
}

// Reached directly from stop() when nothing was running, or through the event loop after the last
// awaited object went idle.
void DmCoreMiscDiskTasksModule::finishDeinitialization()
{
    m_stopping = false;
    // Cuts only the connections to this module, so that a late signal cannot come back into it
    // while its members are being released; other receivers keep theirs.
    if (m_ffmpegConverter)
        disconnect(m_ffmpegConverter.data(), nullptr, this, nullptr);
    if (m_renameFilesManager)
        disconnect(m_renameFilesManager.data(), nullptr, this, nullptr);
    // Objects go before the ones they were given: the settings apply before the checkers, the MP3
    // and MP4 converters before the ffmpeg converter, the hash updater before the hash object.
    // Keep this in step with start() when adding a member.
    m_settingsApply.reset();
    m_externalAppLauncher.reset();
    m_autoShutdownPreventer.reset();
    m_ffmpegAutoShutdownPreventer.reset();
    m_processesAutoShutdownPreventer.reset();
    m_automaticVirusChecker.reset();
    m_virusChecker.reset();
    m_downloadProcessLaunchManager.reset();
    m_processLauncher.reset();
    m_mp4Converter.reset();
    m_mp3Converter.reset();
    m_ffmpegConverter.reset();
    m_fileCryptographicHashRunTimeInfosUpdater.reset();
    m_fileCryptographicHash.reset();
    m_storagesAvailableSpaceManager.reset();
    m_renameFilesManager.reset();
    m_moveFilesRunTimeInfosUpdater.reset();
    // Follows the available-space manager and the runtime updater, which were both given it.
    m_moveFilesManager.reset();
    m_missingFilesTracker.reset();
    // The engine's objects belong to the Network thread: its module must not
    // end here when this module is deleted.
    m_engine.reset();
    OMX_LOG_DEFAULT << "[DmCoreMiscDiskTasksModule]: initialize(" << 0 << ") finished";
    // Has to stay last: it marks the stop as complete, and from then on initialize() no longer
    // drops calls.
    setInitializeRunning(false, false);
}
