/*
 * Stores named QVariant values as blobs, one row a name. SqlStreamBlob turns a value into bytes on
 * the way in and back on the way out, so both directions have to stay in step with it. Each call
 * goes to the table; nothing is held between calls.
 */
#include "qt/db/qtappmiscdatasqltable.h"

#include "qt/db/sqlstreamblob.h"

QtAppMiscDataSqlTable::QtAppMiscDataSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database)
    : SqlEasyTableManager<QtAppMiscDataSqlTable>(std::move(database))
{
}

QString QtAppMiscDataSqlTable::sqlTableName()
{
    return QStringLiteral("miscData");
}

SqlTableManager::Columns QtAppMiscDataSqlTable::sqlTableColumns()
{
    return {{QStringLiteral("Name"), QStringLiteral("TEXT"), true},
            {QStringLiteral("Value"), QStringLiteral("BLOB"), false}};
}

QVariant QtAppMiscDataSqlTable::read(const QString& name)
{
    // The name is bound: written into the text in double quotes, SQLite would
    // take "Name" or "Value" for a column and match every row.
    auto result = select(QStringLiteral("*"), QStringLiteral("Name=:name"), {{QStringLiteral(":name"), name}});
    // A failed select and a missing row look the same to the caller: an invalid value.
    if (!result.ok || !result.query.next())
        return QVariant();
    return SqlStreamBlob::toVariant(result.query.value(result.record.indexOf(QStringLiteral("Value"))).toByteArray());
}

bool QtAppMiscDataSqlTable::write(const QString& name, const QVariant& value)
{
    return replaceRecord({{QStringLiteral("Name"), name}, {QStringLiteral("Value"), SqlStreamBlob::fromVariant(value)}});
}

bool QtAppMiscDataSqlTable::remove(const QString& name)
{
    return removeRecords({{QStringLiteral("Name"), name}});
}

// Loads the whole table at once; the cached store fills its memory with this. A failed select is
// logged and gives an empty hash.
QHash<QString, QVariant> QtAppMiscDataSqlTable::readAll()
{
    QHash<QString, QVariant> rows;
    auto result = select(QStringLiteral("*"));
    if (!result.ok) {
        logTableError(OMX_SOURCE, result.query.lastError());
        return rows;
    }
    // The positions hold for the whole result, so they are looked up once and not for each row.
    const int nameIndex = result.record.indexOf(QStringLiteral("Name"));
    const int valueIndex = result.record.indexOf(QStringLiteral("Value"));
    while (result.query.next()) {
        rows.insert(result.query.value(nameIndex).toString(),
                    SqlStreamBlob::toVariant(result.query.value(valueIndex).toByteArray()));
    }
    return rows;
}
