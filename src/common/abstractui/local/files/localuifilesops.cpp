/*
 * Stands between the interface and the file threads manager: commands go to the manager, and its
 * signals come back through the private slots. Removal events feed a set of running tasks, from
 * which the removingFiles flag is derived. A path check runs as a task of its own and is matched
 * to its path by task id when it ends.
 */
#include "local/files/localuifilesops.h"

#include "qt/file/qtfileopsthreadsmanager.h"
#include "qt/file/qtthreadtasksperformer.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

LocalUiFilesOps::LocalUiFilesOps(QSharedPointer<QtFileOpsThreadsManager> threadsManager, QObject* parent)
    : AbstractUiFilesOps(parent), m_threadsManager(std::move(threadsManager))
{
    // Queued delivery needs a meta type for each argument, and filesThreadTaskFinished carries a
    // void*.
    if (!QMetaType::fromName("void*").isValid())
        qRegisterMetaType<void*>("void*");
    auto* manager = m_threadsManager.data();
    connect(manager, &QtFileOpsThreadsManager::fileRemoveTaskRunning, this, &LocalUiFilesOps::onFileRemoveTaskRunning);
    connect(manager, &QtFileOpsThreadsManager::gotErrorRemovingFile, this, &LocalUiFilesOps::onGotErrorRemovingFile);
    connect(manager, &QtFileOpsThreadsManager::extraneousFilesDetected, this,
            &LocalUiFilesOps::onExtraneousFilesDetected);
    connect(manager, &QtFileOpsThreadsManager::filesThreadTaskFinished, this,
            &LocalUiFilesOps::onFilesThreadTaskFinished);
}

LocalUiFilesOps::~LocalUiFilesOps() = default;

QChar LocalUiFilesOps::separator() const
{
    return QDir::separator();
}

void LocalUiFilesOps::continueRemoveFiles(qlonglong taskId, bool ignoreError, bool ignoreAllErrors)
{
    if (QThread::currentThread() != thread()) {
        // Looked up by name at run time: a renamed method or a changed parameter type has to be
        // followed in the string and the Q_ARG types.
        QMetaObject::invokeMethod(this, "continueRemoveFiles", Qt::QueuedConnection, Q_ARG(qlonglong, taskId),
                                  Q_ARG(bool, ignoreError), Q_ARG(bool, ignoreAllErrors));
        return;
    }
    m_threadsManager->continueRemoveFiles(taskId, ignoreError, ignoreAllErrors);
}

void LocalUiFilesOps::abortRemoveFiles(qlonglong taskId)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "abortRemoveFiles", Qt::QueuedConnection, Q_ARG(qlonglong, taskId));
        return;
    }
    m_threadsManager->abortRemoveFiles(taskId);
}

void LocalUiFilesOps::checkIfPathExists(QString path)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "checkIfPathExists", Qt::QueuedConnection, Q_ARG(QString, path));
        return;
    }
    QtThreadTasksPerformer* performer = m_threadsManager->tasksPerformer(path);
    const qint64 id = performer->nextTaskId();
    // Recorded before the task starts, so that even a result that comes at once finds its path.
    m_pathQueries.insert(id, path);
    // Any non-null pointer says "exists"; nobody dereferences it.
    performer->performTask(id, [path]() -> void* {
        static char exists;
        return QFileInfo::exists(path) ? &exists : nullptr;
    });
}

void LocalUiFilesOps::onFileRemoveTaskRunning(qint64 taskId, bool isRunning)
{
    if (isRunning) {
        const bool wasEmpty = m_runningRemovalTasks.isEmpty();
        m_runningRemovalTasks.insert(taskId);
        if (wasEmpty) {
            // Set before the signal, so that a slot reading removingFiles() sees the new value. If
            // tasks 5 and 6 overlap, there is one signal when 5 starts and one when the last of
            // them ends.
            m_removingFiles.exchange(true);
            emit removingFilesChanged();
        }
        return;
    }
    // The end of a task that was not counted changes nothing, nor does an end while others still
    // run.
    if (!m_runningRemovalTasks.remove(taskId) || !m_runningRemovalTasks.isEmpty())
        return;
    m_removingFiles.exchange(false);
    emit removingFilesChanged();
}

void LocalUiFilesOps::onGotErrorRemovingFile(qint64 taskId, QString path)
{
    emit gotErrorRemovingFile(taskId, path);
}

void LocalUiFilesOps::onExtraneousFilesDetected(qint64 taskId, QString path)
{
    emit extraneousFilesDetected(taskId, path);
}

void LocalUiFilesOps::onFilesThreadTaskFinished(qint64 id, void* result)
{
    // The manager's signal is not limited to path checks; an id not recorded here is ignored.
    const auto it = m_pathQueries.find(id);
    if (it == m_pathQueries.end())
        return;
    const QString path = *it;
    m_pathQueries.erase(it);
    emit pathExistsResult(path, result != nullptr);
}
