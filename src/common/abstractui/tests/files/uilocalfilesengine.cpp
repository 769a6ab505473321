/*
 * Builds the set of file task objects that the tests run against and takes it down again. Both
 * constructors first settle the keeper, the pack and the file threads, and build() then creates
 * the rest in order of need: database, locks, task store, then the mover, hasher and renamer over
 * them. The space manager lives in a thread of its own, so the destructor has to bring it back
 * before that thread stops.
 */
#include "uilocalfilesengine.h"

#include "inet/qt/download/abstractdownloadspack.h"
#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"
#include "inet/qt/download/batchdownloadshelper.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/services/abstractdownloadfilecryptographichash.h"
#include "inet/qt/download/services/abstractdownloadsfulllocker.h"
#include "inet/qt/download/services/abstractdownloadsmovefilesmanager.h"
#include "inet/qt/download/services/abstractdownloadsrenamefilesmanager.h"
#include "inet/qt/download/services/downloadslocksmanager.h"
#include "inet/qt/download/services/downloadspersistentlocksinsqlmanager.h"
#include "qt/db/file/qtmovefilessqltable.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/file/qtfileopsthreadsmanager.h"
#include "qt/file/qtmovefilestaskkeeper.h"
#include "qt/file/qtmovefilestasksmanager.h"

#include <QCoreApplication>
#include <QUuid>

// Inside the initialisers the moved name is the parameter, which is left empty; build() reads the
// members, so they must be filled before it runs.
UiLocalFilesEngine::UiLocalFilesEngine(QSharedPointer<AbstractDownloadsInfosKeeper> infos,
                                       QSharedPointer<AbstractDownloadsPack> pack,
                                       QSharedPointer<QtFileOpsThreadsManager> fileThreads)
    : infos(std::move(infos)), pack(std::move(pack)), fileThreads(std::move(fileThreads))
{
    build();
}

UiLocalFilesEngine::UiLocalFilesEngine()
    : infos(QSharedPointer<AbstractDownloadsInfosKeeper>::create()),
      pack(QSharedPointer<AbstractDownloadsPack>::create()),
      fileThreads(QSharedPointer<QtFileOpsThreadsManager>::create(QSharedPointer<std::atomic<qint64>>::create(1),
                                                                   false, true))
{
    build();
}

void UiLocalFilesEngine::build()
{
    database = QSharedPointer<MultiThreadedSqlDatabaseManager>::create(m_dir.filePath("files.sqlite"),
                                                                       QUuid::createUuid().toString());
    // Opened before the locks and the task table are made, as both are given this database.
    database->openDatabase();
    locks = QSharedPointer<DownloadsPersistentLocksInSqlManager>::create(
        QSharedPointer<DownloadsLocksManager>::create(), database);
    // No download runs here: each can be locked at once.
    fullLocker = QSharedPointer<AbstractDownloadsFullLocker>::create(locks, pack, [](qint64) { return true; });
    tasksStore = QSharedPointer<QtMoveFilesSqlTable>::create(database);
    tasksKeeper = QSharedPointer<QtMoveFilesTaskKeeper>::create();
    tasks = QSharedPointer<QtMoveFilesTasksManager>::create(fileThreads, tasksStore, tasksKeeper);
    batchHelper = QSharedPointer<BatchDownloadsHelper>::create(infos);
    mover = QSharedPointer<AbstractDownloadsMoveFilesManager>::create(tasks, infos, batchHelper, fullLocker, database);
    hasher = QSharedPointer<AbstractDownloadFileCryptographicHash>::create(infos, fullLocker, fileThreads);
    renamer = QSharedPointer<AbstractDownloadsRenameFilesManager>::create(fullLocker, infos, fileThreads);
    schedules = QSharedPointer<AbstractDownloadsScheduleRecordsKeeper>::create();
    space = QSharedPointer<FixedSpaceManager>::create();
    m_spaceThread.start();
    // An object can only be pushed to another thread from the one it lives in, so this happens
    // here, in the thread that created it.
    space->moveToThread(&m_spaceThread);
}

UiLocalFilesEngine::~UiLocalFilesEngine()
{
    // The manager must be moved by its own thread, so the call is queued there and waited for.
    // That needs the thread's event loop, hence before quit(), and a live QCoreApplication. Run
    // from the space thread itself, the blocking call would deadlock.
    QMetaObject::invokeMethod(
        space.data(), [this] { space->moveToThread(QCoreApplication::instance()->thread()); },
        Qt::BlockingQueuedConnection);
    m_spaceThread.quit();
    // Destroying a QThread that still runs ends the process, so the thread must have finished
    // before the members go.
    m_spaceThread.wait();
    // m_dir is declared after the shared pointers and so is destroyed before them. Releasing these
    // four here lets them go while the folder with the database file still exists.
    renamer.reset();
    hasher.reset();
    mover.reset();
    tasks.reset();
}
