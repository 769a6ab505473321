/*
 * Checks an SQLite database through the queries that a subclass supplies, and provides defaults
 * for a subclass that keeps no prepared statements. Both checks return true for damage, not for
 * success. checkIntegrity() starts with the schema, and goes on to the page check only if the
 * schema can be read.
 */
#include "qt/db/abstractsqldatabasemanager.h"

#include <QSqlError>
#include "qtapplogstream.h"

AbstractSqlDatabaseManager::AbstractSqlDatabaseManager(QObject* parent) : QObject(parent)
{
}

bool AbstractSqlDatabaseManager::checkSchema()
{
    // SQLite has to parse the schema to answer this, so running the query is the whole test; its
    // rows are not read.
    auto [query, ok] = createQuery(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type='table' ;"));
    if (!ok || !query.exec()) {
        OMX_LOG_DEFAULT << "[AbstractSqlDatabaseManager]: WARNING: DB is corrupted. ERROR #1: "
                        << query.lastError().text();
        return true;
    }
    return false;
}

bool AbstractSqlDatabaseManager::checkIntegrity()
{
    if (checkSchema())
        return true;
    // quick_check answers with the single row "ok", or with one row for each problem found.
    auto [query, ok] = createQuery(QStringLiteral("pragma quick_check"));
    if (!ok || !query.exec()) {
        OMX_LOG_DEFAULT << "[AbstractSqlDatabaseManager]: WARNING: DB is corrupted. ERROR #2: "
                        << query.lastError().text();
        return true;
    }
    bool damaged = false;
    bool first = true;
    while (query.next()) {
        const QString row = query.value(0).toString();
        // "ok" counts only as the first row. A lone "ok" returns false, while two problem rows are
        // logged as #3 and #4 and return true. Reading goes on after a problem so that each one
        // reaches the log.
        if (first) {
            first = false;
            if (row.compare(QLatin1String("ok"), Qt::CaseInsensitive) == 0)
                continue;
            OMX_LOG_DEFAULT << "[AbstractSqlDatabaseManager]: WARNING: DB is corrupted. ERROR #3: " << row;
        } else {
            OMX_LOG_DEFAULT << "[AbstractSqlDatabaseManager]: WARNING: DB is corrupted. ERROR #4: " << row;
        }
        damaged = true;
    }
    return damaged;
}

QSqlQuery* AbstractSqlDatabaseManager::keptQuery(const QString&)
{
    // By default no statement is kept, so callers must be ready for null.
    return nullptr;
}

SqliteVariantRowWriter* AbstractSqlDatabaseManager::keptRowWriter(const QString&)
{
    return nullptr;
}

void AbstractSqlDatabaseManager::notifyDatabaseAboutToChange()
{
    emit databaseAboutToChange();
}

void AbstractSqlDatabaseManager::notifyDatabaseChanged()
{
    emit databaseChanged();
}
