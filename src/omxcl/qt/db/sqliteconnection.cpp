/*
 * Reaches the SQLite handle beneath a Qt connection and prepares statements on it, reporting
 * failures as QSqlError.
 */
#include "qt/db/sqliteconnection.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>
#include <cstring>
#include <sqlite3.h>

sqlite3* sqliteConnectionOf(QSqlDatabase& database, QSqlError* error)
{
    const QVariant handle = database.driver() ? database.driver()->handle() : QVariant();
    // The type name is checked first because the cast below is valid only for a variant holding an
    // sqlite3 pointer.
    if (!handle.isValid() || std::strcmp(handle.typeName(), "sqlite3*") != 0) {
        *error = QSqlError(QStringLiteral("Not an SQLite connection"), QString(), QSqlError::ConnectionError);
        return nullptr;
    }
    // The variant stores the pointer itself, hence the double indirection. The connection still
    // belongs to Qt and must not be closed here.
    sqlite3* db = *static_cast<sqlite3* const*>(handle.constData());
    if (!db)
        *error = QSqlError(QStringLiteral("The connection is not open"), QString(), QSqlError::ConnectionError);
    return db;
}

sqlite3_stmt* prepareOnSqliteConnection(QSqlDatabase& database, const QString& statement, QSqlError* error)
{
    sqlite3* db = sqliteConnectionOf(database, error);
    if (!db)
        return nullptr;
    const QByteArray text = statement.toUtf8();
    sqlite3_stmt* prepared = nullptr;
    const int code = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &prepared, nullptr);
    // The caller owns the statement and must finalize it before the connection closes. On failure
    // the result code becomes the native error code, which SqlBusyTimeoutScope::isBusy reads.
    if (code == SQLITE_OK)
        return prepared;
    *error = QSqlError(QStringLiteral("Unable to execute statement"), QString::fromUtf8(sqlite3_errmsg(db)),
                       QSqlError::StatementError, QString::number(code));
    return nullptr;
}
