#include "qt/db/downloads/abstractdownloadswithmissingfilesstatssqltable.h"

#include "qt/db/downloads/sqlitestatementrows.h"
#include "qt/db/abstractsqldatabasemanager.h"

#include <QSqlError>
#include <QSqlQuery>

AbstractDownloadsWithMissingFilesStatsSqlTable::AbstractDownloadsWithMissingFilesStatsSqlTable(
    QSharedPointer<AbstractSqlDatabaseManager> database)
    : SqlEasyTableManager<AbstractDownloadsWithMissingFilesStatsSqlTable>(std::move(database))
{
}

QString AbstractDownloadsWithMissingFilesStatsSqlTable::sqlTableName()
{
    return QStringLiteral("downloadsWithMissingFilesStats");
}

SqlTableManager::Columns AbstractDownloadsWithMissingFilesStatsSqlTable::sqlTableColumns()
{
    return {{QStringLiteral("downloadId"), QStringLiteral("INTEGER"), true},
            {QStringLiteral("missingFilesSince"), QStringLiteral("INTEGER"), false}};
}

QList<std::pair<qint64, QDateTime>> AbstractDownloadsWithMissingFilesStatsSqlTable::readAll()
{
    QList<std::pair<qint64, QDateTime>> stats;
    // Straight from the statement: a start over a library whose files are
    // gone reads a row per download, and QSqlQuery made a QVariant of each
    // value first. In the key's order, which is the table's own: the rows go
    // to the run-time records kept in id order, with no hash and no sort.
    static const char* const columns[] = {"downloadId", "missingFilesSince"};
    SqliteStatementRows rows(
        db()->database(),
        QStringLiteral("SELECT downloadId, missingFilesSince FROM %1 ORDER BY downloadId").arg(tableName()), columns, 2);
    while (rows.next()) {
        qint64 id = 0;
        if (!rows.checkedInt64(0, &id))
            continue;
        // In UTC: a date in local time asks the zone's rules at each use, and
        // a start reads and checks a row for every download whose files are gone.
        stats.append({id, QDateTime::fromSecsSinceEpoch(rows.int64(1), Qt::UTC)});
    }
    if (!rows.isOk())
        logTableError(OMX_SOURCE, rows.error());
    return stats;
}

bool AbstractDownloadsWithMissingFilesStatsSqlTable::save(qint64 downloadId, const QDateTime& since)
{
    return replaceRecord({{QStringLiteral("downloadId"), downloadId},
                          {QStringLiteral("missingFilesSince"), since.toSecsSinceEpoch()}});
}

bool AbstractDownloadsWithMissingFilesStatsSqlTable::save(const QList<std::pair<qint64, QDateTime>>& rows)
{
    return replaceIntegerRows({QStringLiteral("downloadId"), QStringLiteral("missingFilesSince")}, rows.size(),
                              [&rows](qint64* values, qsizetype i) {
                                  values[0] = rows.at(i).first;
                                  values[1] = rows.at(i).second.toSecsSinceEpoch();
                              });
}

bool AbstractDownloadsWithMissingFilesStatsSqlTable::remove(qint64 downloadId)
{
    return removeRecords({{QStringLiteral("downloadId"), downloadId}});
}
