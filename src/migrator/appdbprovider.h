#pragma once

#include <QList>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>

class DBProvider;

struct AppDbProviderColumn
{
    QString name;
    QString type;
    bool primaryKey = false;
};

struct AppDbSelectResult
{
    QSqlQuery query;
    // The result's column layout; valid only when ok.
    QSqlRecord record;
    bool ok = false;

    // The value of the current row by column name; empty when the layout lacks it.
    QVariant value(const QString& column) const;
};

// A table of the previous version's database with declared columns: it
// creates the table, adds the columns an older file lacks, and selects all.
class AppDbProvider
{
public:
    AppDbProvider(DBProvider* provider, const QString& tableName);

    bool createTable();
    bool addMissingColumns();
    AppDbSelectResult selectAll();

    DBProvider* provider() const { return m_provider; }
    const QString& tableName() const { return m_tableName; }

protected:
    DBProvider* m_provider;
    QString m_tableName;
    QList<AppDbProviderColumn> m_columns;
};

// T supplies `static QString tableName()` and `static QList<AppDbProviderColumn> columns()`.
template <class T>
class AppDbProviderBasicImpl : public AppDbProvider
{
public:
    explicit AppDbProviderBasicImpl(DBProvider* provider) : AppDbProvider(provider, T::tableName())
    {
        m_columns = T::columns();
        createTable();
        addMissingColumns();
    }
};
