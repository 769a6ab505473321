#pragma once

#include <QHash>
#include "qt/db/sqleasytablemanager.h"

// The table "Settings": one row per setting with an explicit value.
class QtAppSettingsSqlTable : public SqlEasyTableManager<QtAppSettingsSqlTable>
{
public:
    explicit QtAppSettingsSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database);

    static QString sqlTableName();
    static Columns sqlTableColumns();

    QHash<QString, QString> readAll();
    bool write(const QString& name, const QString& value);
};
