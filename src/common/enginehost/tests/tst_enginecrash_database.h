#pragma once

// Reads the engine's database file over a connection of the test's own,
// opened for the call and closed after it.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <functional>

inline void readEngineDatabase(const QString& path, const std::function<void(QSqlQuery&)>& read)
{
    const QString name = QStringLiteral("engine-database-reader");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            read(query);
        }
    }
    QSqlDatabase::removeDatabase(name);
}
