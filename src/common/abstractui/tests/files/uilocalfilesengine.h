#pragma once

#include "fixedspacemanager.h"

#include <QSharedPointer>
#include <QTemporaryDir>
#include <QThread>

class AbstractDownloadFileCryptographicHash;
class AbstractDownloadsFullLocker;
class AbstractDownloadsInfosKeeper;
class AbstractDownloadsMoveFilesManager;
class AbstractDownloadsPack;
class AbstractDownloadsRenameFilesManager;
class AbstractDownloadsScheduleRecordsKeeper;
class BatchDownloadsHelper;
class DownloadsPersistentLocksInSqlManager;
class MultiThreadedSqlDatabaseManager;
class QtFileOpsThreadsManager;
class QtMoveFilesSqlTable;
class QtMoveFilesTaskKeeper;
class QtMoveFilesTasksManager;

// The engine's file task objects that the local file services forward to,
// over a given keeper, pack and file threads (the fake engine's in the
// contract checks): the real move-files manager, hasher and renamer under
// real full locks on a database file of their own, a schedule keeper, and
// the space manager with sizes of the test's in a thread of its own, so its
// answers come later, as the disk tasks' thread gives them.
class UiLocalFilesEngine
{
public:
    UiLocalFilesEngine(QSharedPointer<AbstractDownloadsInfosKeeper> infos, QSharedPointer<AbstractDownloadsPack> pack,
                       QSharedPointer<QtFileOpsThreadsManager> fileThreads);
    // With a keeper, pack and file threads of its own.
    UiLocalFilesEngine();
    ~UiLocalFilesEngine();

    QSharedPointer<AbstractDownloadsInfosKeeper> infos;
    QSharedPointer<AbstractDownloadsPack> pack;
    QSharedPointer<QtFileOpsThreadsManager> fileThreads;
    QSharedPointer<MultiThreadedSqlDatabaseManager> database;
    QSharedPointer<DownloadsPersistentLocksInSqlManager> locks;
    QSharedPointer<AbstractDownloadsFullLocker> fullLocker;
    QSharedPointer<QtMoveFilesSqlTable> tasksStore;
    QSharedPointer<QtMoveFilesTaskKeeper> tasksKeeper;
    QSharedPointer<QtMoveFilesTasksManager> tasks;
    QSharedPointer<BatchDownloadsHelper> batchHelper;
    QSharedPointer<AbstractDownloadsMoveFilesManager> mover;
    QSharedPointer<AbstractDownloadFileCryptographicHash> hasher;
    QSharedPointer<AbstractDownloadsRenameFilesManager> renamer;
    QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> schedules;
    QSharedPointer<FixedSpaceManager> space;

private:
    void build();

    QTemporaryDir m_dir;
    QThread m_spaceThread;
};
