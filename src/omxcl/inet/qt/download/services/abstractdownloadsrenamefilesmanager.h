#pragma once

#include "app/qt/abstracterror.h"
#include "inet/qt/download/abstractdownloadstasksperformer.h"

#include <QMap>
#include <QSharedPointer>
#include <QString>

class AbstractDownloadsFullLocker;
class AbstractDownloadsFullLockerHelper;
class AbstractDownloadsInfosKeeper;
class QtFileOpsThreadsManager;

// Renames one file of a download under a full lock, on the file thread of its
// storage, and records the new name; the lock is released before the answer.
// Lives in the disk tasks' thread; renameFile accepts any thread.
class AbstractDownloadsRenameFilesManager : public AbstractDownloadsTasksPerformer
{
    Q_OBJECT
public:
    AbstractDownloadsRenameFilesManager(QSharedPointer<AbstractDownloadsFullLocker> fullLocker,
                                        QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                                        QSharedPointer<QtFileOpsThreadsManager> fileThreads,
                                        QObject* parent = nullptr);
    ~AbstractDownloadsRenameFilesManager() override;

    static const QString& lockReason();
    // A plain name of one path component: no "/", no NUL, not "." or "..".
    static bool isAcceptableFileName(const QString& name);

signals:
    // One per accepted request; code 0: renamed and recorded.
    void finished(qint64 downloadId, AbstractError error);

public slots:
    // An empty name, or a download with a rename under way: no answer.
    void renameFile(qint64 downloadId, int fileIndex, const QString& newName);

private slots:
    void onDownloadLockFinished(qint64 id, qint64 lockId);
    void onDownloadUnlockFinished(qint64 id, qint64 lockId, bool result);
    void onFilesThreadTaskFinished(qint64 id, void* result);

private:
    struct RenameFileRecord
    {
        int fileIndex = -1;
        QString newName;
        qint64 lockId = -1;
        AbstractError error;
    };

    // On the file thread: a new error, or null on success.
    static void* renameFileTask(const QString& oldPath, const QString& newName);
    void recordNewName(qint64 downloadId, const RenameFileRecord& record);
    void finishRename(qint64 downloadId);

    AbstractDownloadsFullLockerHelper* m_locker;
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
    QSharedPointer<QtFileOpsThreadsManager> m_fileThreads;
    QMap<qint64, RenameFileRecord> m_records;
    // file-thread task id -> download id
    QMap<qint64, qint64> m_taskIds;
};
