/*
 * Reads and writes settings as plain text rows. It keeps no copy in memory, so the settings
 * manager loads the rows once with readAll() and then sends its changes to write().
 */
#include "qt/db/qtappsettingssqltable.h"

QtAppSettingsSqlTable::QtAppSettingsSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database)
    : SqlEasyTableManager<QtAppSettingsSqlTable>(std::move(database))
{
}

QString QtAppSettingsSqlTable::sqlTableName()
{
    return QStringLiteral("Settings");
}

SqlTableManager::Columns QtAppSettingsSqlTable::sqlTableColumns()
{
    return {{QStringLiteral("Name"), QStringLiteral("TEXT"), true},
            {QStringLiteral("Value"), QStringLiteral("TEXT"), false}};
}

// A failed select is logged and returns an empty hash, the same as a table without rows.
QHash<QString, QString> QtAppSettingsSqlTable::readAll()
{
    QHash<QString, QString> rows;
    auto result = select(QStringLiteral("*"));
    if (!result.ok) {
        logTableError(OMX_SOURCE, result.query.lastError());
        return rows;
    }
    // Column positions are found by name once, as "*" leaves their order to the table.
    const int nameIndex = result.record.indexOf(QStringLiteral("Name"));
    const int valueIndex = result.record.indexOf(QStringLiteral("Value"));
    while (result.query.next())
        rows.insert(result.query.value(nameIndex).toString(), result.query.value(valueIndex).toString());
    return rows;
}

bool QtAppSettingsSqlTable::write(const QString& name, const QString& value)
{
    return replaceRecord({{QStringLiteral("Name"), name}, {QStringLiteral("Value"), value}});
}
