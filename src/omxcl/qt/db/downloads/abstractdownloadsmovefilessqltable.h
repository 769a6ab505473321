#pragma once

#include <QHash>
#include "qt/db/sqleasytablemanager.h"

// The table "moveDownloadsFilesTasks": the file-move task pending for a download.
class AbstractDownloadsMoveFilesSqlTable : public SqlEasyTableManager<AbstractDownloadsMoveFilesSqlTable>
{
public:
    // -1 stands for an id that is not set.
    struct Record
    {
        qint64 lockId = -1;
        qint64 taskId = -1;
        qint64 batchId = -1;
        qint64 flags = 0;

        bool operator==(const Record&) const = default;
    };

    explicit AbstractDownloadsMoveFilesSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database);

    static QString sqlTableName();
    static Columns sqlTableColumns();

    // greatestBatchId is -1 when no row was read.
    QHash<qint64, Record> readAll(qint64* greatestBatchId, bool* allRowsValid = nullptr);
    bool save(qint64 downloadId, const Record& record);
    bool remove(qint64 downloadId);
};
