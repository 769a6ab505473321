#include "qt/db/downloads/abstractdownloadstagssqltable.h"

#include <QStringList>
#include "qt/db/downloads/sqlvalueconversion.h"

AbstractDownloadsTagsSqlTable::AbstractDownloadsTagsSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database)
    : SqlEasyTableManager<AbstractDownloadsTagsSqlTable>(std::move(database))
{
}

QString AbstractDownloadsTagsSqlTable::sqlTableName()
{
    return QStringLiteral("downloadsTags");
}

SqlTableManager::Columns AbstractDownloadsTagsSqlTable::sqlTableColumns()
{
    return {{QStringLiteral("downloadId"), QStringLiteral("INTEGER"), true},
            {QStringLiteral("tagsIds"), QStringLiteral("TEXT"), false}};
}

QHash<qint64, QList<int>> AbstractDownloadsTagsSqlTable::readAll()
{
    QHash<qint64, QList<int>> tags;
    auto result = select(QStringLiteral("*"));
    if (!result.ok) {
        logTableError(OMX_SOURCE, result.query.lastError());
        return tags;
    }
    const int downloadId = result.record.indexOf(QStringLiteral("downloadId"));
    const int tagsIds = result.record.indexOf(QStringLiteral("tagsIds"));
    while (result.query.next()) {
        qint64 id = 0;
        if (!SqlValueConversion::toInt64(result.query.value(downloadId), &id))
            continue;
        QList<int> ids;
        const QStringList parts = result.query.value(tagsIds).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString& p : parts)
            ids.append(p.toInt(nullptr, 10));
        tags.insert(id, ids);
    }
    return tags;
}

bool AbstractDownloadsTagsSqlTable::save(qint64 downloadId, const QList<int>& tagsIds)
{
    QStringList parts;
    for (int id : tagsIds)
        parts << QString::number(id);
    return replaceRecord(
        {{QStringLiteral("downloadId"), downloadId}, {QStringLiteral("tagsIds"), parts.join(QLatin1Char(','))}});
}

bool AbstractDownloadsTagsSqlTable::remove(qint64 downloadId)
{
    return removeRecords({{QStringLiteral("downloadId"), downloadId}});
}
