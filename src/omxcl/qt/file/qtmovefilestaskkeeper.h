/*
 * Declares a table of tasks that is read and written by value, so that no caller holds a reference
 * into it outside the lock.
 */
#pragma once

#include "qtmovefilestask.h"

#include <QHash>
#include <QMutex>
#include <QObject>

// The move tasks by id, readable from any thread.
class QtMoveFilesTaskKeeper : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    bool contains(qint64 id) const;
    QtMoveFilesTask task(qint64 id) const;
    void setTask(qint64 id, const QtMoveFilesTask& task);
    void remove(qint64 id);
    void setTasks(const QHash<qint64, QtMoveFilesTask>& tasks);
    QHash<qint64, QtMoveFilesTask> tasks() const;

private:
    // Mutable so that the const readers can lock it.
    mutable QMutex m_mutex;
    QHash<qint64, QtMoveFilesTask> m_tasks;
};
