#pragma once

#include "qtmovefilestask.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <atomic>

class QTimer;
class QtAbstractMoveFilesTasksStore;
class QtFileOpsThreadsManager;
class QtMoveFilesTaskKeeper;
class QtMoveFilesTaskManager;

// The queue of file-move tasks that survives restarts: one task runs at a time,
// every task is a stored row, and an unfinished one resumes where it stopped.
class QtMoveFilesTasksManager : public QObject
{
    Q_OBJECT
public:
    QtMoveFilesTasksManager(QSharedPointer<QtFileOpsThreadsManager> threadsManager,
                            QSharedPointer<QtAbstractMoveFilesTasksStore> store,
                            QSharedPointer<QtMoveFilesTaskKeeper> keeper, QObject* parent = nullptr);
    ~QtMoveFilesTasksManager() override;

    // Any thread.
    qint64 nextTaskId() { return m_nextTaskId.fetch_add(1); }
    bool hasTask(qint64 id) const;
    QtMoveFilesTask task(qint64 id) const;

    // The periodic save and the delay of a critical change's save; tests shorten them.
    void setSaveDelays(int periodicMsec, int criticalMsec);

signals:
    void running(qint64 id, bool isRunning);
    void progressChanged(qint64 id, qint64 current, qint64 total);
    void changed(qint64 id);
    void removed(QList<qint64> ids);

public slots:
    void moveFiles(qint64 id, QString currentRootPath, QStringList files, bool separateLocationMode,
                   QString newRootPath);
    void remove(QList<qint64> ids);
    void resumeTasks();
    void saveTasks();
    // Manager's thread only.
    void retryFailedTask(qint64 id);

private slots:
    void acquireMoveMethod(qint64 taskId);
    void onTaskRunning(bool isRunning);
    void onTaskChanged(bool isCriticalChange);
    void onTaskProgressChanged(qint64 current, qint64 total);
    void scheduleSaveTasks();

private:
    static int chooseMoveMethod(const QString& currentRootPath, const QString& newRootPath);
    // Creates the new root and chooses the method; false leaves the record failed.
    bool prepare(qint64 id, QtMoveFilesTask& task);
    void processTasks();
    QSharedPointer<QtMoveFilesTaskManager> worker(qint64 id);
    qint64 senderTaskId() const;

    QSharedPointer<QtFileOpsThreadsManager> m_threadsManager;
    QSharedPointer<QtMoveFilesTaskKeeper> m_keeper;
    std::atomic<qint64> m_nextTaskId{1};
    QSharedPointer<QtAbstractMoveFilesTasksStore> m_store;
    QSet<qint64> m_changedTaskIds;
    QSet<qint64> m_pendingRemovalIds;
    bool m_saveScheduled = false;
    QHash<qint64, QSharedPointer<QtMoveFilesTaskManager>> m_taskManagers;
    qint64 m_currentTaskId = -1;
    QTimer* m_saveTimer;
    int m_criticalSaveDelayMsec = 1000;
};
