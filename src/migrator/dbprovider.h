#pragma once

#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <set>

// The previous version's database as its table readers see it.
class DBProvider
{
public:
    virtual ~DBProvider() = default;

    virtual QString databaseFilePath() const = 0;
    virtual bool isOpen() const = 0;
    virtual bool isOwnerThread() const = 0;
    // Prepared (when not empty), not executed.
    virtual QSqlQuery createQuery(const QString& statement) = 0;
    virtual bool beginTransaction() = 0;
    virtual bool commitTransaction() = 0;
    virtual bool open() = 0;
    virtual bool close() = 0;

    // An invalid or null default adds none; defaults are integers, written unquoted.
    bool addColumn(const QString& table, const QString& column, const QString& type,
                   const QVariant& defaultValue = QVariant());
    // Empty when the PRAGMA fails.
    std::set<QString> tableColumns(const QString& table);
};
