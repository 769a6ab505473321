/*
 * Declares the worker that QtMoveFilesTasksManager creates for a task on first use and holds by
 * shared pointer. It works on its own copy of the record and reports back through signals. On
 * changed() the queue reads task() again and stores it, and on running(false) it frees its slot
 * and looks for the next task.
 */
#pragma once

#include "qtmovefilestask.h"

#include <QObject>
#include <QSet>
#include <QSharedPointer>

class QtAbstractFileMover;
class QtAdvancedFilesRemover;
class QtFileOpsThreadsManager;

// Carries out one move task file by file, keeping its record current so that a
// stopped or killed run resumes where it was.
class QtMoveFilesTaskManager : public QObject
{
    Q_OBJECT
public:
    QtMoveFilesTaskManager(qint64 id, const QtMoveFilesTask& task,
                           QSharedPointer<QtFileOpsThreadsManager> threadsManager, QObject* parent = nullptr);
    ~QtMoveFilesTaskManager() override;

    qint64 id() const { return m_id; }
    // Returned by value, so the caller holds a snapshot that later steps do not alter.
    QtMoveFilesTask task() const { return m_task; }

    static constexpr int SizesBatch = 30;

signals:
    void running(bool isRunning);
    // A critical change asks the queue for a save after a short delay; others can wait for the
    // periodic one.
    void changed(bool isCriticalChange);
    void progressChanged(qint64 current, qint64 total);

public slots:
    void start();
    void stop();
    void acquireFilesSizes();

private slots:
    void onMoverProgressChanged(qint64 currentProgress, qint64 totalProgress);
    void onMoverFinished(QString newName, AbstractError error);
    void onMoverFileCreated(QString newFile);
    void acquireFilesSizesImpl();

private:
    void computeProgress();
    void moveNextFile();
    void setRunning(bool value);
    void endRunWhenRemoved(QtAdvancedFilesRemover* remover, qint64 taskId);
    void fail(const AbstractError& error);
    qint64 sizeAt(int index) const;
    QString prefix() const;

    qint64 m_id;
    QtMoveFilesTask m_task;
    QSharedPointer<QtFileOpsThreadsManager> m_threadsManager;
    bool m_running = false;
    qint64 m_total = 0;
    qint64 m_done = 0;
    QtAbstractFileMover* m_mover = nullptr;
    bool m_stopRequested = false;
    QSet<QString> m_createdFolders;
    bool m_acquiringSizes = false;
    bool m_startAfterSizes = false;
};
