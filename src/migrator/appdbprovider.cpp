/*
 * Builds SQL from a declared column list to create a table, bring an older one up to date and read
 * it whole. The two schema methods read m_columns, so a subclass must fill it first, as
 * AppDbProviderBasicImpl does in its constructor. Rows then leave through AppDbSelectResult, which
 * finds cells by column name.
 */
#include "appdbprovider.h"

#include <QStringList>

#include "dbprovider.h"

QVariant AppDbSelectResult::value(const QString& column) const
{
    const int index = record.indexOf(column);
    return index < 0 ? QVariant() : query.value(index);
}

AppDbProvider::AppDbProvider(DBProvider* provider, const QString& tableName)
    : m_provider(provider), m_tableName(tableName)
{
}

bool AppDbProvider::createTable()
{
    QStringList parts;
    parts.reserve(m_columns.size());
    for (const AppDbProviderColumn& column : m_columns) {
        QString part = column.name + QLatin1Char(' ') + column.type;
        if (column.primaryKey)
            part += QStringLiteral(" PRIMARY KEY");
        // For the batch table this yields "Id INTEGER PRIMARY KEY", then "Name TEXT" and so on.
        parts.append(part);
    }
    QSqlQuery query = m_provider->createQuery(QStringLiteral("CREATE TABLE IF NOT EXISTS ") + m_tableName +
                                              QStringLiteral(" (") + parts.join(QStringLiteral(", ")) +
                                              QLatin1Char(')'));
    return query.exec();
}

bool AppDbProvider::addMissingColumns()
{
    const auto existing = m_provider->tableColumns(m_tableName);
    bool allAdded = true;
    for (const AppDbProviderColumn& column : m_columns) {
        if (existing.count(column.name))
            continue;
        // The primaryKey flag is not passed on, since SQLite cannot add a key column to an
        // existing table. One failure does not stop the remaining columns.
        if (!m_provider->addColumn(m_tableName, column.name, column.type))
            allAdded = false;
    }
    return allAdded;
}

AppDbSelectResult AppDbProvider::selectAll()
{
    AppDbSelectResult result;
    result.query = m_provider->createQuery(QStringLiteral("SELECT * FROM %1").arg(m_tableName));
    result.ok = result.query.exec();
    // The query stands before the first row here, so callers must call next() before value().
    if (result.ok)
        result.record = result.query.record();
    return result;
}
