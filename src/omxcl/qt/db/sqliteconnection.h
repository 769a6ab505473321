#pragma once

#include <QSqlError>

class QSqlDatabase;
struct sqlite3;

// The SQLite connection under an open Qt one, for statements run straight on
// it; null, with `error` set, when there is none.
sqlite3* sqliteConnectionOf(QSqlDatabase& database, QSqlError* error);
