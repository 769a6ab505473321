/*
 * Changes and inspects table layouts through the createQuery() of the concrete database, which
 * lets callers add just the columns a table lacks.
 */
#include "dbprovider.h"

bool DBProvider::addColumn(const QString& table, const QString& column, const QString& type,
                           const QVariant& defaultValue)
{
    QString text = QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, column, type);
    if (defaultValue.isValid() && !defaultValue.isNull())
        text += QStringLiteral(" DEFAULT %1").arg(defaultValue.toString());
    text += QLatin1Char(';');
    QSqlQuery query = createQuery(text);
    return query.exec();
}

std::set<QString> DBProvider::tableColumns(const QString& table)
{
    std::set<QString> names;
    QSqlQuery query = createQuery(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    if (!query.exec())
        return names;
    // Each row of table_info describes one column, and its field 1 holds the name.
    while (query.next())
        names.insert(query.value(1).toString());
    return names;
}
