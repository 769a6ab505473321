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
        stats.insert(id, QDateTime::fromSecsSinceEpoch(result.query.value(since).toLongLong()));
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
    if (rows.isEmpty())
        return true;
    bool ok = true;
    QSqlError error;
    db()->notifyDatabaseAboutToChange();
    {
        SqlDatabaseWriteLocker locker(db());
        auto [query, prepared] = db()->createQuery(
            QStringLiteral("REPLACE INTO ") + sqlTableName()
            + QStringLiteral(" (downloadId, missingFilesSince) VALUES (:downloadId, :missingFilesSince)"));
        if (!prepared) {
            ok = false;
            error = query.lastError();
        }
        for (qsizetype i = 0; ok && i < rows.size(); ++i) {
            query.bindValue(QStringLiteral(":downloadId"), rows.at(i).first);
            query.bindValue(QStringLiteral(":missingFilesSince"), rows.at(i).second.toSecsSinceEpoch());
            if (!query.exec()) {
                ok = false;
                error = query.lastError();
            }
        }
    }
    setLastError(error);
    if (ok)
        db()->notifyDatabaseChanged();
    else
        logTableError(OMX_SOURCE, error);
    return ok;
}

bool AbstractDownloadsWithMissingFilesStatsSqlTable::remove(qint64 downloadId)
{
    return removeRecords({{QStringLiteral("downloadId"), downloadId}});
}
