#pragma once

#include "files/abstractuifilesops.h"

#include <QMap>
#include <QSet>
#include <QSharedPointer>
#include <atomic>

class QtFileOpsThreadsManager;

// The removal tasks of downloads' files on this machine's file threads, their
// questions and path-exists checks. Main thread; calls from other threads are
// re-posted there, so its tables need no lock.
class LocalUiFilesOps : public AbstractUiFilesOps
{
    Q_OBJECT

public:
    explicit LocalUiFilesOps(QSharedPointer<QtFileOpsThreadsManager> threadsManager, QObject* parent = nullptr);
    ~LocalUiFilesOps() override;

    bool removingFiles() const override { return m_removingFiles.load(); }
    QChar separator() const override;

    void continueRemoveFiles(qlonglong taskId, bool ignoreError, bool ignoreAllErrors) override;
    void abortRemoveFiles(qlonglong taskId) override;
    void checkIfPathExists(QString path) override;

private slots:
    void onFileRemoveTaskRunning(qint64 taskId, bool isRunning);
    void onGotErrorRemovingFile(qint64 taskId, QString path);
    void onExtraneousFilesDetected(qint64 taskId, QString path);
    void onFilesThreadTaskFinished(qint64 id, void* result);

private:
    QSharedPointer<QtFileOpsThreadsManager> m_threadsManager;
    std::atomic<bool> m_removingFiles{false};
    QSet<qint64> m_runningRemovalTasks;
    // file-thread task id -> path asked about
    QMap<qint64, QString> m_pathQueries;
};
