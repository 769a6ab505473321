/*
 * Maps each download's flags word to one row of two integer columns, downloadId and flags. Words
 * are unsigned in memory and signed in the table; the casts in both directions keep every bit.
 */
#include "downloadsmiscflagssqltable.h"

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

QHash<qint64, quint64> DownloadsMiscFlagsSqlTable::readAll()
{
    QHash<qint64, quint64> rows;
    auto result = select(QStringLiteral("*"));
    if (!result.ok) {
        logTableError(OMX_SOURCE, result.query.lastError());
        // A failed select gives the same empty hash as an empty table; only the log tells them
        // apart.
        return rows;
    }
    // The select names no columns, so their positions are looked up by name, once before the loop.
    const int idIndex = result.record.indexOf(QStringLiteral("downloadId"));
    const int flagsIndex = result.record.indexOf(QStringLiteral("flags"));
    while (result.query.next()) {
        qint64 id = 0;
        if (!SqlValueConversion::toInt64(result.query.value(idIndex), &id))
            continue;
        // The conversion's result is not tested: a row with a readable id is kept, and flags
        // starts at 0 in case nothing is written to it.
        qint64 flags = 0;
        SqlValueConversion::toInt64(result.query.value(flagsIndex), &flags);
        rows.insert(id, quint64(flags));
    }
    return rows;
}

bool DownloadsMiscFlagsSqlTable::write(qint64 downloadId, quint64 flags)
{
    return replaceRecord({{QStringLiteral("downloadId"), downloadId}, {QStringLiteral("flags"), qint64(flags)}});
}

bool DownloadsMiscFlagsSqlTable::remove(qint64 downloadId)
{
    return removeRecords({{QStringLiteral("downloadId"), downloadId}});
}
