/*
 * Keeps the tag ids of a download as one comma-separated text in its row, and reads the whole
 * table into a hash by download id. save() writes the ids just as the caller gives them, in the
 * same order. The checking happens on reading, where readAll() passes each text through
 * parseTagsIds().
 */
#include "qt/db/downloads/abstractdownloadstagssqltable.h"

#include <QStringList>
#include <algorithm>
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
        const QList<int> ids = parseTagsIds(result.query.value(tagsIds).toString());
        // A download missing from the hash may still have a row, one whose text gave no valid id.
        if (!ids.isEmpty())
            tags.insert(id, ids);
    }
    return tags;
}

QList<int> AbstractDownloadsTagsSqlTable::parseTagsIds(const QString& text)
{
    // The lists are searched by halving: a damaged text must not yield an
    // unsorted list, repeats or ids no user tag can have.
    QList<int> ids;
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        bool ok = false;
        // Spaces around a number are allowed. The text "12, 7,x,7,-3" yields 12, 7, 7 here, as x
        // is no number and -3 is not positive, and 7, 12 at the end.
        const int tagId = part.trimmed().toInt(&ok, 10);
        if (ok && tagId > 0)
            ids.append(tagId);
    }
    std::sort(ids.begin(), ids.end());
    // std::unique drops only neighbouring repeats, so the sort has to come first.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

bool AbstractDownloadsTagsSqlTable::save(qint64 downloadId, const QList<int>& tagsIds)
{
    QStringList parts;
    for (int id : tagsIds)
        parts << QString::number(id);
    // An empty list still writes a row, replacing the earlier ids; readAll() then leaves that
    // download out.
    return replaceRecord(
        {{QStringLiteral("downloadId"), downloadId}, {QStringLiteral("tagsIds"), parts.join(QLatin1Char(','))}});
}

bool AbstractDownloadsTagsSqlTable::remove(qint64 downloadId)
{
    return removeRecords({{QStringLiteral("downloadId"), downloadId}});
}
