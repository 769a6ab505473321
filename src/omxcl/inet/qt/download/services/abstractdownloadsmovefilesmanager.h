#pragma once

#include "inet/qt/download/abstractdownloadstasksperformer.h"
#include "qt/db/downloads/abstractdownloadsmovefilessqltable.h"
#include "qt/file/qtmovefilestask.h"

#include <QHash>
#include <QList>
#include <QRecursiveMutex>
#include <QSet>
#include <QSharedPointer>
#include <QStringList>
#include <utility>

class AbstractDownloadsFullLocker;
class AbstractDownloadsFullLockerHelper;
class AbstractDownloadsInfosKeeper;
class AbstractSqlDatabaseManager;
class BatchDownloadsHelper;
class QTimer;
class QtMoveFilesTasksManager;

// Moves a download's files, and on request those of all its children, into
// another folder under persistent full locks; its bookkeeping is stored so
// that a move cut short by the end of the program goes on at the next start.
// Network thread; the public slots and the getters accept any thread.
class AbstractDownloadsMoveFilesManager : public AbstractDownloadsTasksPerformer
{
    Q_OBJECT
public:
    // Record flags.
    enum MoveFlag : qint64 { BatchParent = 1, SeparateLocation = 2, FolderRenamed = 4 };

    AbstractDownloadsMoveFilesManager(QSharedPointer<QtMoveFilesTasksManager> tasksManager,
                                      QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                                      QSharedPointer<BatchDownloadsHelper> batchHelper,
                                      QSharedPointer<AbstractDownloadsFullLocker> fullLocker,
                                      QSharedPointer<AbstractSqlDatabaseManager> database, QObject* parent = nullptr);
    ~AbstractDownloadsMoveFilesManager() override;

    static const QString& moveFilesLockReason();

    bool hasMoveTask(qint64 downloadId) const;
    QtMoveFilesTask taskState(qint64 downloadId) const;
    QList<qint64> registeredDownloadsIds() const;
    QSet<qint64> pendingDownloadsIdsWithFailedMove() const;

    // The 30000 ms save; tests drive it.
    QTimer* saveTimer() const { return m_saveTimer; }

signals:
    void registered(qlonglong id, bool isRegistered);
    void moving(qlonglong downloadId, bool isMoving);
    // A completed move put the record's new place in the keeper; the task and
    // lock rows go right after this returns, so the record must be written in it.
    void recordMoved(qlonglong downloadId);
    // A move is about to store its rows: the records it starts from, as the
    // keeper holds them now, must be in the file when this returns, or a kill
    // after the rows would leave the move applied to an older record.
    void recordsNeeded(QList<qint64> downloadsIds);
    void progressChanged(qlonglong downloadId, qlonglong current, qlonglong total);
    void taskChanged(qlonglong downloadId);
    void pendingDownloadsWithFailedMoveChanged();

public slots:
    // newDstPath must be an absolute folder; anything else is refused.
    void moveFiles(qlonglong downloadId, const QString& newDstPath, bool moveChildDownloadsAlso);
    void abortMoveFiles(qlonglong downloadId);
    void retryFailedMove(qlonglong downloadId);

private slots:
    void saveAll();
    void onDownloadLockFinished(qlonglong id, qlonglong lockId);
    void onDownloadUnlockFinished(qlonglong id, qlonglong lockId, bool result);
    void onMoveTaskRunning(qlonglong id, bool isRunning);
    void onMoveTaskProgressChanged(qlonglong id, qlonglong current, qlonglong total);
    void onMoveTaskChanged(qlonglong id);
    void onMoveTaskRemoved(QList<qint64> ids);

private:
    using Record = AbstractDownloadsMoveFilesSqlTable::Record;

    struct PendingMoveRequest
    {
        QList<std::pair<qint64, qint64>> lockedDownloads;
        qint64 batchId = -1;
        QSet<qint64> downloadsToLock;
        QString newDstPath;
        qint64 parentDownloadId = -1;
        bool separateLocation = false;
        bool folderRenamed = false;
    };

    struct MoveBatch
    {
        QList<qint64> downloadsIds;
        QSet<qint64> downloadsWithTask;
        QSet<qint64> lockedDownloads;
    };

    void recover();
    void startLockedRequest(const PendingMoveRequest& request, qint64 answerId, qint64 answerLockId);
    // Writes the task's new location into the download's record.
    void applyCompletedTask(qint64 downloadId, const QtMoveFilesTask& task);
    void unlockBatch(qint64 batchId);
    void finishBatch(qint64 batchId);
    void dropRecord(qint64 downloadId);

    QSharedPointer<QtMoveFilesTasksManager> m_tasksManager;
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
    QSharedPointer<BatchDownloadsHelper> m_batchHelper;
    QSharedPointer<AbstractDownloadsFullLocker> m_fullLocker;
    AbstractDownloadsFullLockerHelper* m_locker;
    AbstractDownloadsMoveFilesSqlTable m_table;
    qint64 m_nextBatchId = 1;
    mutable QRecursiveMutex m_mutex;
    QHash<qint64, Record> m_records;
    QHash<qint64, qint64> m_downloadIdByTaskId;
    QList<PendingMoveRequest> m_pendingRequests;
    QHash<qint64, MoveBatch> m_batches;
    QSet<qint64> m_unsavedIds;
    QSet<qint64> m_pendingDownloadsIdsWithFailedMove;
    QTimer* m_saveTimer = nullptr;
};
