#pragma once

#include "qt/db/sqltablemanager.h"
#include "qtapplogstream.h"

// A table that is created and brought up to date when its object is built.
// T supplies static sqlTableName() and sqlTableColumns().
template <class T>
class SqlEasyTableManager : public SqlTableManager
{
public:
    explicit SqlEasyTableManager(QSharedPointer<AbstractSqlDatabaseManager> database)
        : SqlTableManager(T::sqlTableName(), std::move(database))
    {
        setColumns(T::sqlTableColumns());
        if (!createTable() || !addMissingColumns()) {
            failed = true;
            OMX_LOG_DEFAULT << "[SqlEasyTableManager]: WARNING: DB CREATE TABLE ERROR: " << lastError().text();
        }
    }

    bool failed = false;
};
