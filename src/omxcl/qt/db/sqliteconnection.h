#pragma once

#include <QSqlError>

class QSqlDatabase;
struct sqlite3;
struct sqlite3_stmt;

// The SQLite connection under an open Qt one, for statements run straight on
// it; null, with `error` set, when there is none.
sqlite3* sqliteConnectionOf(QSqlDatabase& database, QSqlError* error);
// The statement prepared on that connection; null, with `error` set as the
// Qt driver reports a statement that does not prepare, when it cannot be.
sqlite3_stmt* prepareOnSqliteConnection(QSqlDatabase& database, const QString& statement, QSqlError* error);
