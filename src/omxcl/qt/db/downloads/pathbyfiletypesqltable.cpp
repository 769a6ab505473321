/*
 * Supplies the table name, columns and key conversion that the base template calls through its
 * type parameter to load and write folders by integer key.
 */
#include "qt/db/downloads/pathbyfiletypesqltable.h"

#include "qt/db/downloads/sqlvalueconversion.h"

PathByFileTypeSqlTable::PathByFileTypeSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database,
                                               QSharedPointer<const PortablePathsMapper> mapper)
    : PathByKeySqlTable<PathByFileTypeSqlTable, int>(std::move(database), std::move(mapper))
{
}

QString PathByFileTypeSqlTable::sqlTableName()
{
    return QStringLiteral("pathByFileType");
}

SqlTableManager::Columns PathByFileTypeSqlTable::sqlTableColumns()
{
    // Both names come from the functions that the base's loadAll() and write() use, so the table
    // and its queries cannot drift apart.
    return {{keyColumn(), QStringLiteral("INTEGER"), true}, {pathColumn(), QStringLiteral("TEXT"), false}};
}

QString PathByFileTypeSqlTable::keyColumn()
{
    return QStringLiteral("type");
}

bool PathByFileTypeSqlTable::keyFromColumn(const QVariant& value, int* type)
{
    // A false here makes loadAll() skip the row.
    return SqlValueConversion::toInt32(value, type);
}
