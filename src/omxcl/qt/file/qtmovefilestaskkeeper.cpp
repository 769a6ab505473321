/*
 * Keeps a table of tasks behind one mutex that is held for a single call, so reading a task,
 * changing it and setting it again is not one atomic step.
 */
#include "qtmovefilestaskkeeper.h"

#include "data/qt/qtunsharedcopy.h"

bool QtMoveFilesTaskKeeper::contains(qint64 id) const
{
    QMutexLocker locker(&m_mutex);
    return m_tasks.contains(id);
}

QtMoveFilesTask QtMoveFilesTaskKeeper::task(qint64 id) const
{
    QMutexLocker locker(&m_mutex);
    // An unknown id gives a default task, which contains() can tell apart.
    return m_tasks.value(id);
}

void QtMoveFilesTaskKeeper::setTask(qint64 id, const QtMoveFilesTask& task)
{
    QMutexLocker locker(&m_mutex);
    m_tasks.insert(id, task);
}

void QtMoveFilesTaskKeeper::remove(qint64 id)
{
    QMutexLocker locker(&m_mutex);
    m_tasks.remove(id);
}

void QtMoveFilesTaskKeeper::setTasks(const QHash<qint64, QtMoveFilesTask>& tasks)
{
    QMutexLocker locker(&m_mutex);
    m_tasks = tasks;
}

QHash<qint64, QtMoveFilesTask> QtMoveFilesTaskKeeper::tasks() const
{
    QMutexLocker locker(&m_mutex);
    return qtUnsharedCopy(m_tasks);
}
