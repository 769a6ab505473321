/*
 * Maps download ids to a 64-bit flags value, one row per download. Reading goes row by row and
 * leaves out those whose id does not convert, telling the caller through an optional out value
 * that this happened. Saving replaces the download's row, and removal takes a list of ids.
 */
#include "qt/db/downloads/downloadsmiscflagssqltable.h"

#include "qt/db/downloads/sqlvalueconversion.h"

DownloadsMiscFlagsSqlTable::DownloadsMiscFlagsSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database)
    : SqlEasyTableManager<DownloadsMiscFlagsSqlTable>(std::move(database))
{
}

QString DownloadsMiscFlagsSqlTable::sqlTableName()
{
    return QStringLiteral("downloadsMiscFlags");
}

SqlTableManager::Columns DownloadsMiscFlagsSqlTable::sqlTableColumns()
{
    return {{QStringLiteral("downloadId"), QStringLiteral("INTEGER"), true},
            {QStringLiteral("flags"), QStringLiteral("INTEGER"), false}};
}

QHash<qint64, qint64> DownloadsMiscFlagsSqlTable::readAll(bool* allRowsValid)
{
    // Set before the select, so it has a value on each way out. It speaks of row ids only: a
    // failed select is logged and returns an empty hash with this still true.
    if (allRowsValid)
        *allRowsValid = true;
    QHash<qint64, qint64> flags;
    auto result = select(QStringLiteral("*"));
    if (!result.ok) {
        logTableError(OMX_SOURCE, result.query.lastError());
        return flags;
    }
    const int downloadId = result.record.indexOf(QStringLiteral("downloadId"));
    const int value = result.record.indexOf(QStringLiteral("flags"));
    while (result.query.next()) {
        qint64 id = 0;
        if (!SqlValueConversion::toInt64(result.query.value(downloadId), &id)) {
            if (allRowsValid)
                *allRowsValid = false;
            continue;
        }
        // The flags column is not checked as the id is: a NULL gives 0, and the row still counts
        // as valid.
        flags.insert(id, result.query.value(value).toLongLong());
    }
    return flags;
}

bool DownloadsMiscFlagsSqlTable::save(qint64 downloadId, qint64 flags)
{
    return replaceRecord({{QStringLiteral("downloadId"), downloadId}, {QStringLiteral("flags"), flags}});
}

bool DownloadsMiscFlagsSqlTable::remove(const QList<qint64>& ids)
{
    return removeRecordsWithIds(QStringLiteral("downloadId"), ids);
}
