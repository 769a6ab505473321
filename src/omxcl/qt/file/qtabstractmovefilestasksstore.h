#pragma once

#include "qtmovefilestask.h"

#include <QHash>

// Where move tasks persist: the rows of the move-tasks table, or a stand-in.
class QtAbstractMoveFilesTasksStore
{
public:
    virtual ~QtAbstractMoveFilesTasksStore() = default;

    // All stored tasks; maxId gets the greatest id (0 when none or unreadable).
    virtual QHash<qint64, QtMoveFilesTask> readAll(qint64* maxId) = 0;
    virtual bool save(qint64 id, const QtMoveFilesTask& task) = 0;
    virtual bool remove(qint64 id) = 0;
    virtual bool beginTransaction() = 0;
    virtual bool endTransaction(bool commit) = 0;
};
