/*
 * Keeps one row per scheduled download, made of a days value and a from and to time, all stored as
 * integers. Reading returns every row as a hash keyed by download id, and an empty hash after a
 * failed select, which is logged. Saving replaces the whole row, so a caller passes the full
 * record even when one field changed.
 */
#include "qt/db/downloads/abstractdownloadsschedulerecordssqltable.h"

AbstractDownloadsScheduleRecordsSqlTable::AbstractDownloadsScheduleRecordsSqlTable(
    QSharedPointer<AbstractSqlDatabaseManager> database)
    : SqlEasyTableManager<AbstractDownloadsScheduleRecordsSqlTable>(std::move(database))
{
}

QString AbstractDownloadsScheduleRecordsSqlTable::sqlTableName()
{
    return QStringLiteral("downloadsScheduleRecords");
}

SqlTableManager::Columns AbstractDownloadsScheduleRecordsSqlTable::sqlTableColumns()
{
    return {{QStringLiteral("downloadId"), QStringLiteral("INTEGER"), true},
            {QStringLiteral("days"), QStringLiteral("INTEGER"), false},
            {QStringLiteral("fromTime"), QStringLiteral("INTEGER"), false},
            {QStringLiteral("toTime"), QStringLiteral("INTEGER"), false}};
}

QHash<qint64, DownloadScheduleRecord> AbstractDownloadsScheduleRecordsSqlTable::readAll()
{
    QHash<qint64, DownloadScheduleRecord> records;
    auto result = select(QStringLiteral("*"));
    if (!result.ok) {
        logTableError(OMX_SOURCE, result.query.lastError());
        return records;
    }
    // Looked up by name once, before the loop, so that the reader doesn't depend on the order in
    // which "*" gives the columns.
    const int downloadId = result.record.indexOf(QStringLiteral("downloadId"));
    const int days = result.record.indexOf(QStringLiteral("days"));
    const int fromTime = result.record.indexOf(QStringLiteral("fromTime"));
    const int toTime = result.record.indexOf(QStringLiteral("toTime"));
    while (result.query.next()) {
        const QSqlQuery& q = result.query;
        // The braces fill DownloadScheduleRecord by position: days, fromTime, toTime. A NULL cell
        // reads as 0.
        records.insert(q.value(downloadId).toLongLong(),
                       {q.value(days).toInt(), q.value(fromTime).toInt(), q.value(toTime).toInt()});
    }
    return records;
}

bool AbstractDownloadsScheduleRecordsSqlTable::save(qint64 downloadId, const DownloadScheduleRecord& record)
{
    return replaceRecord({{QStringLiteral("downloadId"), downloadId},
                          {QStringLiteral("days"), record.days},
                          {QStringLiteral("fromTime"), record.fromTime},
                          {QStringLiteral("toTime"), record.toTime}});
}

bool AbstractDownloadsScheduleRecordsSqlTable::remove(qint64 downloadId)
{
    return removeRecords({{QStringLiteral("downloadId"), downloadId}});
}
