#pragma once

#include "inet/qt/download/abstractdownloadpersistentinfo.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QSharedPointer>

class QtFileOpsThreadsManager;

// Removes the files that removed downloads created, one task per folder on
// the storage's file thread; a download that owns its folder takes its
// removed children's files into its own task and its folder goes after them.
// Engine thread.
class AbstractDownloadsFilesRemover : public QObject
{
    Q_OBJECT
public:
    explicit AbstractDownloadsFilesRemover(QSharedPointer<QtFileOpsThreadsManager> fileOpsThreads,
                                           QObject* parent = nullptr);
    ~AbstractDownloadsFilesRemover() override;

    // The records as they were before the downloads were removed.
    virtual void removeFiles(QHash<qint64, AbstractDownloadPersistentInfo> infos, bool moveFilesToTrash);

signals:
    // True when the first task starts, false when the last one has ended.
    void running(bool isRunning);

private slots:
    void onTaskRunning(qlonglong taskId, bool isRunning);

protected:
    QSharedPointer<QtFileOpsThreadsManager> m_fileOpsThreads;

private:
    void startTask(qint64 taskId);

    QSet<qint64> m_runningTaskIds;
};
