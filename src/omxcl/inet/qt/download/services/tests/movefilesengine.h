/*
 * Builds a move manager with everything it depends on over one database file, and takes it down in
 * a fixed order. The constructor opens the database and loads the download records, then creates
 * the locks, the full locker and the task store, and last the mover that is handed most of them.
 * The parts share the same records keeper, database and pack through shared pointers, so what one
 * changes the others see. The destructor lets go of the mover and its tasks before it saves the
 * records.
 */
#pragma once

// The engine's objects that moving files needs, on one database file: what a
// start of the program builds, in its order. Shared by tst_movedownloadsfiles
// and the program it kills mid-move.
#include "abstractdownloadsfulllocker.h"
#include "abstractdownloadsmovefilesmanager.h"
#include "downloadslocksmanager.h"
#include "downloadspersistentlocksinsqlmanager.h"
#include "inet/qt/download/abstractdownloadspack.h"
#include "inet/qt/download/batchdownloadshelper.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "qt/db/downloads/abstractdownloadssqlserializer.h"
#include "qt/db/file/qtmovefilessqltable.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/file/qtfileopsthreadsmanager.h"
#include "qt/file/qtmovefilestaskkeeper.h"
#include "qt/file/qtmovefilestasksmanager.h"

#include <QSharedPointer>
#include <QString>
#include <functional>

struct MoveFilesEngine
{
    // Whether a download has no live object left; the default: none has one.
    using Deanimate = std::function<bool(qint64 id)>;

    // Members with initializers of their own, such as infos, pack and fileThreads, exist before
    // this body runs; the other pointers are null until the body sets them, so its order matters.
    explicit MoveFilesEngine(const QString& databasePath, const QString& connectionName, Deanimate deanimate = {})
        : database(QSharedPointer<MultiThreadedSqlDatabaseManager>::create(databasePath, connectionName))
    {
        database->openDatabase();
        serializer = QSharedPointer<AbstractDownloadsSqlSerializer>::create(infos, database, nullptr);
        // Fills infos from the database before the mover is created, so that the mover starts with
        // the stored downloads already known.
        serializer->loadAll();
        locks = QSharedPointer<DownloadsPersistentLocksInSqlManager>::create(runTimeLocks, database);
        // An empty deanimate is replaced here, because calling an empty std::function throws.
        fullLocker = QSharedPointer<AbstractDownloadsFullLocker>::create(
            locks, pack, deanimate ? deanimate : Deanimate([](qint64) { return true; }));
        tasksStore = QSharedPointer<QtMoveFilesSqlTable>::create(database);
        tasks = QSharedPointer<QtMoveFilesTasksManager>::create(fileThreads, tasksStore, tasksKeeper);
        tasks->setSaveDelays(20, 20);
        batchHelper = QSharedPointer<BatchDownloadsHelper>::create(infos);
        mover = QSharedPointer<AbstractDownloadsMoveFilesManager>::create(tasks, infos, batchHelper, fullLocker,
                                                                          database);
    }
    ~MoveFilesEngine()
    {
        // The mover holds the tasks manager, so it goes first; saving comes last, so that record
        // changes made up to then are written too.
        mover.reset();
        tasks.reset();
        serializer->saveAll();
    }

    // A task whose files are all in their new folder, under the same names.
    static QtMoveFilesTask completedTask(const QString& from, const QString& to, const QStringList& files,
                                         const QList<qint64>& sizes)
    {
        QtMoveFilesTask task;
        task.stage = QtMoveFilesTask::SizesKnown;
        task.currentRootPath = from;
        task.files = files;
        task.filesSizes = sizes;
        task.newRootPath = to;
        task.newFiles = files;
        // One past the last index: with three files it is 3, so no file is left to move. The sizes
        // are matched to the files by position.
        task.currentFileIndex = int(files.size());
        return task;
    }

    // Members are destroyed in reverse order of declaration, so this reference to the database is
    // released last.
    QSharedPointer<MultiThreadedSqlDatabaseManager> database;
    QSharedPointer<AbstractDownloadsInfosKeeper> infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsSqlSerializer> serializer;
    QSharedPointer<DownloadsLocksManager> runTimeLocks = QSharedPointer<DownloadsLocksManager>::create();
    QSharedPointer<DownloadsPersistentLocksInSqlManager> locks;
    QSharedPointer<AbstractDownloadsPack> pack = QSharedPointer<AbstractDownloadsPack>::create();
    QSharedPointer<AbstractDownloadsFullLocker> fullLocker;
    QSharedPointer<QtFileOpsThreadsManager> fileThreads =
        QSharedPointer<QtFileOpsThreadsManager>::create(QSharedPointer<std::atomic<qint64>>::create(1), false, true);
    QSharedPointer<QtMoveFilesSqlTable> tasksStore;
    QSharedPointer<QtMoveFilesTaskKeeper> tasksKeeper = QSharedPointer<QtMoveFilesTaskKeeper>::create();
    QSharedPointer<QtMoveFilesTasksManager> tasks;
    QSharedPointer<BatchDownloadsHelper> batchHelper;
    QSharedPointer<AbstractDownloadsMoveFilesManager> mover;
};
