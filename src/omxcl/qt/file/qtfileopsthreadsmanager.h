#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QReadWriteLock>
#include <QSharedPointer>
#include <atomic>

class QThread;
class QtThreadTasksPerformer;
class QtAdvancedFilesRemover;

// One "File i/o thread" per storage root, each with a tasks performer and a
// files remover, so that work on one disk is serialised and disks run in parallel.
class QtFileOpsThreadsManager : public QObject
{
    Q_OBJECT
public:
    struct ThreadObjects {
        QThread* thread = nullptr;
        QtThreadTasksPerformer* tasksPerformer = nullptr;
        QtAdvancedFilesRemover* filesRemover = nullptr;
    };

    QtFileOpsThreadsManager(QSharedPointer<std::atomic<qint64>> taskIdCounter, bool ignoreAllErrors,
                            bool missingCountsAsRemoved, QObject* parent = nullptr);
    ~QtFileOpsThreadsManager() override;

    // Any thread. Virtual so that omxshared, which cannot link this library,
    // reaches it through the object.
    virtual ThreadObjects threadObjects(const QString& path);
    QThread* thread(const QString& path) { return threadObjects(path).thread; }
    QtThreadTasksPerformer* tasksPerformer(const QString& path) { return threadObjects(path).tasksPerformer; }
    QtAdvancedFilesRemover* filesRemover(const QString& path) { return threadObjects(path).filesRemover; }
    qint64 nextTaskId() { return m_taskIdCounter->fetch_add(1); }

    // The empty root serves paths without a valid storage.
    static QString storageRoot(const QString& path);

signals:
    void fileRemoveTaskRunning(qint64 taskId, bool isRunning);
    void gotErrorRemovingFile(qint64 taskId, QString path);
    void extraneousFilesDetected(qint64 taskId, QString path);
    void filesThreadTaskFinished(qint64 id, void* result);

public slots:
    void continueRemoveFiles(qint64 taskId, bool ignoreError, bool ignoreAllErrors);
    void abortRemoveFiles(qint64 taskId);

private slots:
    void onGotErrorRemovingFile(qint64 taskId, QString path);
    void onExtraneousFilesDetected(qint64 taskId, QString path);
    void onFileRemoveTaskRunning(qint64 taskId, bool isRunning);

private:
    QSharedPointer<std::atomic<qint64>> m_taskIdCounter;
    bool m_ignoreAllErrors;
    bool m_missingCountsAsRemoved;
    QHash<QString, ThreadObjects> m_threads;
    QReadWriteLock m_threadsLock;
    QHash<qint64, QPointer<QtAdvancedFilesRemover>> m_pausedRemovals;
};
