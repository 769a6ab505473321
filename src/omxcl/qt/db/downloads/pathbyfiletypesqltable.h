#pragma once

#include "qt/db/downloads/pathbykeysqltable.h"

// The table "pathByFileType": the folder the user chose per file-type code.
class PathByFileTypeSqlTable : public PathByKeySqlTable<PathByFileTypeSqlTable, int>
{
public:
    PathByFileTypeSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database,
                           QSharedPointer<const PortablePathsMapper> mapper);

    static QString sqlTableName();
    static Columns sqlTableColumns();
    static QString keyColumn();
    static bool keyFromColumn(const QVariant& value, int* type);
};
