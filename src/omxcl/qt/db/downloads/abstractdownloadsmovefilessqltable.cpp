/*
 * Keeps one row of task ids and flags per download, keyed by the download's id. Reading gives a
 * hash of records plus the greatest batch id among them, which it gathers in the same pass;
 * writing replaces a whole row, and removal goes by the key. The column names must agree between
 * the declaration, the reader and the writer.
 */
#include "qt/db/downloads/abstractdownloadsmovefilessqltable.h"

#include <algorithm>
#include "qt/db/downloads/sqlvalueconversion.h"

AbstractDownloadsMoveFilesSqlTable::AbstractDownloadsMoveFilesSqlTable(
    QSharedPointer<AbstractSqlDatabaseManager> database)
    : SqlEasyTableManager<AbstractDownloadsMoveFilesSqlTable>(std::move(database))
{
}

QString AbstractDownloadsMoveFilesSqlTable::sqlTableName()
{
    return QStringLiteral("moveDownloadsFilesTasks");
}

SqlTableManager::Columns AbstractDownloadsMoveFilesSqlTable::sqlTableColumns()
{
    return {{QStringLiteral("downloadId"), QStringLiteral("INTEGER"), true},
            {QStringLiteral("lockId"), QStringLiteral("INTEGER"), false},
            {QStringLiteral("taskId"), QStringLiteral("INTEGER"), false},
            {QStringLiteral("batchId"), QStringLiteral("INTEGER"), false},
            {QStringLiteral("flags"), QStringLiteral("INTEGER"), false}};
}

QHash<qint64, AbstractDownloadsMoveFilesSqlTable::Record>
AbstractDownloadsMoveFilesSqlTable::readAll(qint64* greatestBatchId, bool* allRowsValid)
{
    if (allRowsValid)
        *allRowsValid = true;
    // Starts below any id from 0 up, so batch ids 3, 7 and 5 give 7, while an empty table or a
    // failed select gives -1.
    qint64 greatest = -1;
    QHash<qint64, Record> records;
    auto result = select(QStringLiteral("*"));
    if (!result.ok) {
        logTableError(OMX_SOURCE, result.query.lastError());
    } else {
        const QSqlRecord& r = result.record;
        const int downloadId = r.indexOf(QStringLiteral("downloadId"));
        const int lockId = r.indexOf(QStringLiteral("lockId"));
        const int taskId = r.indexOf(QStringLiteral("taskId"));
        const int batchId = r.indexOf(QStringLiteral("batchId"));
        const int flags = r.indexOf(QStringLiteral("flags"));
        while (result.query.next()) {
            const QSqlQuery& q = result.query;
            qint64 id = 0;
            // The key is converted strictly, because a value that is no integer would otherwise be
            // filed under a wrong id. A skipped row doesn't count towards the greatest batch id
            // either.
            if (!SqlValueConversion::toInt64(q.value(downloadId), &id)) {
                if (allRowsValid)
                    *allRowsValid = false;
                continue;
            }
            // These follow the member order of Record, as it is filled by position. They are
            // converted loosely: a NULL cell reads as 0, not as the -1 that marks an unset id.
            const Record record{q.value(lockId).toLongLong(), q.value(taskId).toLongLong(),
                                q.value(batchId).toLongLong(), q.value(flags).toLongLong()};
            records.insert(id, record);
            greatest = std::max(greatest, record.batchId);
        }
    }
    if (greatestBatchId)
        *greatestBatchId = greatest;
    return records;
}

bool AbstractDownloadsMoveFilesSqlTable::save(qint64 downloadId, const Record& record)
{
    return replaceRecord({{QStringLiteral("downloadId"), downloadId},
                          {QStringLiteral("lockId"), record.lockId},
                          {QStringLiteral("taskId"), record.taskId},
                          {QStringLiteral("batchId"), record.batchId},
                          {QStringLiteral("flags"), record.flags}});
}

bool AbstractDownloadsMoveFilesSqlTable::remove(qint64 downloadId)
{
    return removeRecords({{QStringLiteral("downloadId"), downloadId}});
}
