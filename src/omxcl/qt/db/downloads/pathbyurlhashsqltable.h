#pragma once

#include "qt/db/downloads/pathbykeysqltable.h"

// The table "pathByUrlHash": the folder the user chose per address key.
class PathByUrlHashSqlTable : public PathByKeySqlTable<PathByUrlHashSqlTable, QString>
{
public:
    PathByUrlHashSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database,
                          QSharedPointer<const PortablePathsMapper> mapper);

    static QString sqlTableName();
    static Columns sqlTableColumns();
    static QString keyColumn();
    static bool keyFromColumn(const QVariant& value, QString* hash);
};
