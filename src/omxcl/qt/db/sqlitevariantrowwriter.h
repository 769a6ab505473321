#pragma once

#include <QSqlError>
#include <QString>
#include <QVariantList>

class QSqlDatabase;
struct sqlite3_stmt;

// One statement of positional placeholders, prepared straight on the SQLite
// connection under a Qt one and run again for each row of values, bound as
// the Qt driver binds them. QSqlQuery makes a placeholder's name and a hash
// entry for every value it binds: a fifth of a record's write.
class SqliteVariantRowWriter
{
public:
    SqliteVariantRowWriter(QSqlDatabase& database, const QString& statement);
    ~SqliteVariantRowWriter();
    SqliteVariantRowWriter(const SqliteVariantRowWriter&) = delete;
    SqliteVariantRowWriter& operator=(const SqliteVariantRowWriter&) = delete;

    bool isPrepared() const { return m_statement != nullptr; }
    const QSqlError& prepareError() const { return m_prepareError; }
    // Whether every value is of a type bound here; others go through Qt.
    static bool canBind(const QVariantList& values);
    // Binds the values to the placeholders in their order and runs the
    // statement once; false with `error` set when it failed, `changes` the
    // rows it changed.
    bool write(const QVariantList& values, QSqlError* error, int* changes);

private:
    sqlite3_stmt* m_statement = nullptr;
    QSqlError m_prepareError;
};
