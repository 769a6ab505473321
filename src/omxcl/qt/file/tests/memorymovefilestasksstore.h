#pragma once

#include "qtabstractmovefilestasksstore.h"

#include <QList>
#include <QString>
#include <functional>

// Stands in for the move-tasks table: rows in memory, and, given a file, written
// there after every change so that a restarted process reads them back.
class MemoryMoveFilesTasksStore : public QtAbstractMoveFilesTasksStore
{
public:
    explicit MemoryMoveFilesTasksStore(const QString& file = QString());

    QHash<qint64, QtMoveFilesTask> readAll(qint64* maxId) override;
    bool save(qint64 id, const QtMoveFilesTask& task) override;
    bool remove(qint64 id) override;
    bool beginTransaction() override;
    bool endTransaction(bool commit) override;

    QHash<qint64, QtMoveFilesTask> rows;
    int transactions = 0;
    QList<qint64> removedIds;
    // Called on each saved row, as the disk is at that moment.
    std::function<void(qint64, const QtMoveFilesTask&)> onSave;
    // Called on each removed row, as the disk is at that moment.
    std::function<void(qint64)> onRemove;

private:
    void flush();

    QString m_file;
    bool m_inTransaction = false;
};
