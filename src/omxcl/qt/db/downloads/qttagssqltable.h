#pragma once

#include <QHash>
#include "qt/db/sqleasytablemanager.h"
#include "qt/misc/qttaginfo.h"

// The table "tags": the user's tag definitions.
class QtTagsSqlTable : public SqlEasyTableManager<QtTagsSqlTable>
{
public:
    explicit QtTagsSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database);

    static QString sqlTableName();
    static Columns sqlTableColumns();

    // greatestId is -1 when no row was read, so numbering starts at 1.
    QHash<int, QtTagInfo> readAll(int* greatestId, bool* allRowsValid = nullptr);
    bool save(int id, const QtTagInfo& info);
    bool remove(int id);
};
