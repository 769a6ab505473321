/*
 * Supplies the table name, columns and key conversion that the base template needs to load and
 * write folders by a text key.
 */
#include "qt/db/downloads/pathbyurlhashsqltable.h"

PathByUrlHashSqlTable::PathByUrlHashSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database,
                                             QSharedPointer<const PortablePathsMapper> mapper)
    : PathByKeySqlTable<PathByUrlHashSqlTable, QString>(std::move(database), std::move(mapper))
{
}

QString PathByUrlHashSqlTable::sqlTableName()
{
    return QStringLiteral("pathByUrlHash");
}

SqlTableManager::Columns PathByUrlHashSqlTable::sqlTableColumns()
{
    return {{keyColumn(), QStringLiteral("TEXT"), true}, {pathColumn(), QStringLiteral("TEXT"), false}};
}

QString PathByUrlHashSqlTable::keyColumn()
{
    return QStringLiteral("hash");
}

bool PathByUrlHashSqlTable::keyFromColumn(const QVariant& value, QString* hash)
{
    // Only NULL is refused, since toString() would turn it into an empty key; an empty text that
    // is really stored is accepted.
    if (value.isNull())
        return false;
    *hash = value.toString();
    return true;
}
