#pragma once

#include <QHash>
#include "qt/db/sqleasytablemanager.h"
#include "qt/file/qtabstractmovefilestasksstore.h"

// The table "moveFilesTasks": every persistent file-move task, so that a move
// goes on after a restart where it stopped.
class QtMoveFilesSqlTable : public SqlEasyTableManager<QtMoveFilesSqlTable>, public QtAbstractMoveFilesTasksStore
{
public:
    explicit QtMoveFilesSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database);

    static QString sqlTableName();
    static Columns sqlTableColumns();

    // greatestId is 0 when no row was read.
    QHash<qint64, QtMoveFilesTask> readAll(qint64* greatestId) override;
    QHash<qint64, QtMoveFilesTask> readAll(qint64* greatestId, bool* allRowsValid);
    bool save(qint64 id, const QtMoveFilesTask& task) override;
    bool remove(qint64 id) override;
    bool beginTransaction() override;
    bool endTransaction(bool commit) override;
};
