#include "disktasks/dmcoremiscdisktasksmodule.h"

#include <QThread>

#include "app/qt/qtqobjectstracker.h"
#include "disktasks/qtmountedvolumeslogger.h"
#include "engine/dmcoredownloadsmodule.h"
#include "inet/qt/download/services/abstractdownloadsmovefilesmanager.h"
#include "qt/db/file/qtmovefilessqltable.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/file/qtfileopsthreadsmanager.h"
#include "qt/file/qtmovefilestaskkeeper.h"
#include "qt/file/qtmovefilestasksmanager.h"
#include "qt/misc/shutdown/qtappautoshutdownpreventcompositeobject.h"
#include "qt/process/qtprocesslaunchmanager.h"
#include "qtapplogstream.h"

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
        finishDeinitialization();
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

void DmCoreMiscDiskTasksModule::start()
{
    const auto db = m_db.toStrongRef();
    const auto fileOps = m_fileOpsThreadsManager.toStrongRef();
    const auto& e = *m_engine;

    const auto taskKeeper = makeTrackedQObject<QtMoveFilesTaskKeeper>();
    const auto tasksManager = makeTrackedQObject<QtMoveFilesTasksManager>(
        fileOps, QSharedPointer<QtMoveFilesSqlTable>::create(db), taskKeeper);
    m_moveFilesManager = makeTrackedQObject<AbstractDownloadsMoveFilesManager>(
        tasksManager, e.m_infosKeeper, e.m_batchDownloadsHelper, e.m_fullLocker, db);
    // Moves saved before the last exit go on.
    QMetaObject::invokeMethod(tasksManager.data(), &QtMoveFilesTasksManager::resumeTasks, Qt::QueuedConnection);

    m_processLaunchManager = makeTrackedQObject<QtProcessLaunchManager>(nullptr);
    m_autoShutdownPreventer = makeTrackedQObject<QtAppAutoShutdownPreventCompositeObject>();
}

void DmCoreMiscDiskTasksModule::onObjectRunning()
{
}

void DmCoreMiscDiskTasksModule::finishDeinitialization()
{
    m_autoShutdownPreventer.reset();
    m_processLaunchManager.reset();
    m_moveFilesManager.reset();
    // The engine's objects belong to the Network thread: its module must not
    // end here when this module is deleted.
    m_engine.reset();
    OMX_LOG_DEFAULT << "[DmCoreMiscDiskTasksModule]: initialize(" << 0 << ") finished";
    setInitializeRunning(false, false);
}
