/*
 * Reads and writes preview rows through the table base, with two static functions giving the
 * table's name and its columns. The reading methods run a select and unpack the result by column
 * name; the writing ones hand the base a list of named values and pass its result on. Nothing is
 * cached or locked here, so whoever shares an object between threads has to bring a lock.
 */
#include "qt/db/preview/abstractitemspreviewssqltable.h"

#include "qt/db/downloads/sqlvalueconversion.h"

AbstractItemsPreviewsSqlTable::AbstractItemsPreviewsSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database)
    : SqlEasyTableManager<AbstractItemsPreviewsSqlTable>(std::move(database))
{
}

QString AbstractItemsPreviewsSqlTable::sqlTableName()
{
    return QStringLiteral("previews");
}

SqlTableManager::Columns AbstractItemsPreviewsSqlTable::sqlTableColumns()
{
    // preview() and save() look these columns up by the same texts, so a column renamed here must
    // be renamed there too.
    return {{QStringLiteral("id"), QStringLiteral("INTEGER"), true},
            {QStringLiteral("width"), QStringLiteral("INTEGER"), false},
            {QStringLiteral("height"), QStringLiteral("INTEGER"), false},
            {QStringLiteral("mimeType"), QStringLiteral("TEXT"), false},
            {QStringLiteral("data"), QStringLiteral("BLOB"), false}};
}

// A failed select is logged and gives the same empty list as an empty table.
QList<qint64> AbstractItemsPreviewsSqlTable::ids()
{
    QList<qint64> ids;
    auto result = select(QStringLiteral("id"));
    if (!result.ok) {
        logTableError(OMX_SOURCE, result.query.lastError());
        return ids;
    }
    while (result.query.next()) {
        qint64 id = 0;
        // An id that does not convert to a 64-bit integer is left out, and the rest are still
        // listed.
        if (SqlValueConversion::toInt64(result.query.value(0), &id))
            ids.append(id);
    }
    return ids;
}

AbstractItemPreview AbstractItemsPreviewsSqlTable::preview(qint64 id)
{
    AbstractItemPreview preview;
    auto result = select(QStringLiteral("*"), QStringLiteral("id=:id"), {{QStringLiteral(":id"), id}});
    if (!result.ok) {
        logTableError(OMX_SOURCE, result.query.lastError());
        return preview;
    }
    if (!result.query.next())
        return preview;
    const QSqlRecord& r = result.record;
    const QSqlQuery& q = result.query;
    // Looked up by name because the select asks for "*": the order of the columns does not matter.
    // A NULL width or height reads as 0.
    preview.size = QSize(q.value(r.indexOf(QStringLiteral("width"))).toInt(),
                         q.value(r.indexOf(QStringLiteral("height"))).toInt());
    preview.mimeType = q.value(r.indexOf(QStringLiteral("mimeType"))).toString();
    preview.data = q.value(r.indexOf(QStringLiteral("data"))).toByteArray();
    return preview;
}

bool AbstractItemsPreviewsSqlTable::save(qint64 id, const AbstractItemPreview& preview)
{
    return replaceRecord({{QStringLiteral("id"), id},
                          {QStringLiteral("width"), preview.size.width()},
                          {QStringLiteral("height"), preview.size.height()},
                          {QStringLiteral("mimeType"), preview.mimeType},
                          {QStringLiteral("data"), preview.data}});
}

bool AbstractItemsPreviewsSqlTable::remove(qint64 id)
{
    return removeRecords({{QStringLiteral("id"), id}});
}
