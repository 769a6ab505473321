/*
 * Stores two preview ids and a flags value per download, keyed by id. Reading steps the statement
 * directly and fills a hash, while writing goes through the base class, either one row at a time
 * or as a list bound as plain integers. Both ways of saving write the same four columns, so a new
 * column has to be added to each of them, to the declaration and to the reader.
 */
#include "qt/db/downloads/abstractdownloadspreviewsinfossqltable.h"

#include "qt/db/downloads/sqlitestatementrows.h"

#include "qt/db/abstractsqldatabasemanager.h"

#include <QSqlError>
#include <QSqlQuery>

AbstractDownloadsPreviewsInfosSqlTable::AbstractDownloadsPreviewsInfosSqlTable(
    QSharedPointer<AbstractSqlDatabaseManager> database)
    : SqlEasyTableManager<AbstractDownloadsPreviewsInfosSqlTable>(std::move(database))
{
}

QString AbstractDownloadsPreviewsInfosSqlTable::sqlTableName()
{
    return QStringLiteral("downloadsPreviews");
}

SqlTableManager::Columns AbstractDownloadsPreviewsInfosSqlTable::sqlTableColumns()
{
    return {{QStringLiteral("id"), QStringLiteral("INTEGER"), true},
            {QStringLiteral("smallPreviewId"), QStringLiteral("INTEGER"), false},
            {QStringLiteral("largePreviewId"), QStringLiteral("INTEGER"), false},
            {QStringLiteral("flags"), QStringLiteral("INTEGER"), false}};
}

QHash<qint64, AbstractDownloadPreviewsInfo> AbstractDownloadsPreviewsInfosSqlTable::readAll()
{
    QHash<qint64, AbstractDownloadPreviewsInfo> infos;
    // Straight from the statement, each value as QSqlQuery gives it: the
    // engine's start reads a row per download, and QSqlQuery made a QVariant
    // of each value first. Columns by name, as "*" gives them: a table of an
    // older file without one reads it as 0.
    static const char* const columns[] = {"id", "smallPreviewId", "largePreviewId", "flags"};
    // The numbers passed to int64 and int32 below are positions in the columns array, not in the
    // table, so reordering that array means changing them too. The 4 is the array's length.
    SqliteStatementRows rows(db()->database(), QStringLiteral("SELECT * FROM %1").arg(tableName()), columns, 4);
    while (rows.next())
        infos.insert(rows.int64(0), {rows.int64(1), rows.int64(2), rows.int32(3)});
    // Checked after the loop, since next() ends it for an error as well as for the last row. Rows
    // read before an error stay in the result.
    if (!rows.isOk())
        logTableError(OMX_SOURCE, rows.error());
    return infos;
}

bool AbstractDownloadsPreviewsInfosSqlTable::save(qint64 id, const AbstractDownloadPreviewsInfo& info)
{
    return replaceRecord({{QStringLiteral("id"), id},
                          {QStringLiteral("smallPreviewId"), info.smallPreviewId},
                          {QStringLiteral("largePreviewId"), info.largePreviewId},
                          {QStringLiteral("flags"), info.flags}});
}

bool AbstractDownloadsPreviewsInfosSqlTable::save(const QList<std::pair<qint64, AbstractDownloadPreviewsInfo>>& rows)
{
    // The callback fills the values of row i, and values[n] belongs to the n-th name in this list:
    // values[2] is largePreviewId. The two orders must change together. This path carries integers
    // only, so a text or blob column couldn't go through it.
    return replaceIntegerRows({QStringLiteral("id"), QStringLiteral("smallPreviewId"),
                               QStringLiteral("largePreviewId"), QStringLiteral("flags")},
                              rows.size(), [&rows](qint64* values, qsizetype i) {
                                  const auto& [id, info] = rows.at(i);
                                  values[0] = id;
                                  values[1] = info.smallPreviewId;
                                  values[2] = info.largePreviewId;
                                  values[3] = info.flags;
                              });
}

bool AbstractDownloadsPreviewsInfosSqlTable::remove(qint64 id)
{
    return removeRecords({{QStringLiteral("id"), id}});
}
