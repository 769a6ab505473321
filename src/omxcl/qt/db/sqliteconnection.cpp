#include "qt/db/sqliteconnection.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>
#include <cstring>

sqlite3* sqliteConnectionOf(QSqlDatabase& database, QSqlError* error)
{
    const QVariant handle = database.driver() ? database.driver()->handle() : QVariant();
    if (!handle.isValid() || std::strcmp(handle.typeName(), "sqlite3*") != 0) {
        *error = QSqlError(QStringLiteral("Not an SQLite connection"), QString(), QSqlError::ConnectionError);
        return nullptr;
    }
    sqlite3* db = *static_cast<sqlite3* const*>(handle.constData());
    if (!db)
        *error = QSqlError(QStringLiteral("The connection is not open"), QString(), QSqlError::ConnectionError);
    return db;
}
