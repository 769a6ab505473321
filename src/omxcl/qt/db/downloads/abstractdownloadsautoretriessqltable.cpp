/*
 * Stores one retry state per download id and reads them all back into a hash. save and remove work
 * on a single row through the base class, while readAll scans the whole table and repairs or skips
 * rows whose values do not convert. The column names are the link between the column list, the
 * reading and the writing, so a renamed column has to change in all three.
 */
#include "qt/db/downloads/abstractdownloadsautoretriessqltable.h"

#include "qt/db/downloads/sqlvalueconversion.h"

AbstractDownloadsAutoRetriesSqlTable::AbstractDownloadsAutoRetriesSqlTable(
    QSharedPointer<AbstractSqlDatabaseManager> database)
    : SqlEasyTableManager<AbstractDownloadsAutoRetriesSqlTable>(std::move(database))
{
}

QString AbstractDownloadsAutoRetriesSqlTable::sqlTableName()
{
    return QStringLiteral("downloadsAutoRetries");
}

SqlTableManager::Columns AbstractDownloadsAutoRetriesSqlTable::sqlTableColumns()
{
    return {{QStringLiteral("downloadId"), QStringLiteral("INTEGER"), true},
            {QStringLiteral("scheduled"), QStringLiteral("BOOLEAN"), false},
            {QStringLiteral("retryCount"), QStringLiteral("INTEGER"), false},
            {QStringLiteral("retryTime"), QStringLiteral("INTEGER"), false},
            {QStringLiteral("bytesDownloaded"), QStringLiteral("INTEGER"), false}};
}

QHash<qint64, DownloadAutoRetryState> AbstractDownloadsAutoRetriesSqlTable::readAll()
{
    QHash<qint64, DownloadAutoRetryState> states;
    auto result = select(QStringLiteral("*"));
    // A failed select returns the same empty hash as an empty table; only the log tells them
    // apart.
    if (!result.ok) {
        logTableError(OMX_SOURCE, result.query.lastError());
        return states;
    }
    const QSqlRecord& r = result.record;
    // With "*" the column order is the table's own, so positions are looked up by name, once
    // before the loop.
    const int downloadId = r.indexOf(QStringLiteral("downloadId"));
    const int scheduled = r.indexOf(QStringLiteral("scheduled"));
    const int retryCount = r.indexOf(QStringLiteral("retryCount"));
    const int retryTime = r.indexOf(QStringLiteral("retryTime"));
    const int bytesDownloaded = r.indexOf(QStringLiteral("bytesDownloaded"));
    while (result.query.next()) {
        const QSqlQuery& q = result.query;
        qint64 id = 0;
        // Without a readable id there is no download to attach a state to, so the row is left out.
        if (!SqlValueConversion::toInt64(q.value(downloadId), &id))
            continue;
        int count = 0;
        qint64 seconds = 0;
        qint64 bytes = 0;
        // A damaged row starts its series anew rather than being tried at a made-up time.
        if (!SqlValueConversion::toInt32(q.value(retryCount), &count) || count < 0 ||
            !SqlValueConversion::toInt64(q.value(retryTime), &seconds)) {
            // The id stays in the result with a default state, so the download is still known to
            // be in the cycle.
            states.insert(id, DownloadAutoRetryState());
            continue;
        }
        // The result is not checked: an unreadable byte count does not discard a valid count and
        // time.
        SqlValueConversion::toInt64(q.value(bytesDownloaded), &bytes);
        states.insert(id, {q.value(scheduled).toBool(), count, QDateTime::fromSecsSinceEpoch(seconds), bytes});
    }
    return states;
}

bool AbstractDownloadsAutoRetriesSqlTable::save(qint64 downloadId, const DownloadAutoRetryState& state)
{
    return replaceRecord({{QStringLiteral("downloadId"), downloadId},
                          {QStringLiteral("scheduled"), state.scheduled},
                          {QStringLiteral("retryCount"), state.retryCount},
                          {QStringLiteral("retryTime"), state.retryTime.toSecsSinceEpoch()},
                          {QStringLiteral("bytesDownloaded"), state.bytesDownloaded}});
}

bool AbstractDownloadsAutoRetriesSqlTable::remove(qint64 downloadId)
{
    return removeRecords({{QStringLiteral("downloadId"), downloadId}});
}
