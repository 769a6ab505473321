#include "qt/db/downloads/abstractdownloadswithmissingfilesstatssqltable.h"

#include "qt/db/downloads/sqlvalueconversion.h"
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

QHash<qint64, QDateTime> AbstractDownloadsWithMissingFilesStatsSqlTable::readAll()
{
    QHash<qint64, QDateTime> stats;
    auto result = select(QStringLiteral("*"));
    if (!result.ok) {
        logTableError(OMX_SOURCE, result.query.lastError());
        return stats;
    }
    const int downloadId = result.record.indexOf(QStringLiteral("downloadId"));
    const int since = result.record.indexOf(QStringLiteral("missingFilesSince"));
    while (result.query.next()) {
        qint64 id = 0;
        if (!SqlValueConversion::toInt64(result.query.value(downloadId), &id))
            continue;
        // In UTC: a date in local time asks the zone's rules at each use, and
        // a start reads and checks a row for every download whose files are gone.
        stats.insert(id, QDateTime::fromSecsSinceEpoch(result.query.value(since).toLongLong(), Qt::UTC));
    }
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
