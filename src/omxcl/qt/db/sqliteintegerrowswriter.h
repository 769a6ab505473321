#pragma once

#include <QSqlError>
#include <QString>
#include <QtGlobal>

class QSqlDatabase;
struct sqlite3_stmt;

// One statement of integer placeholders, prepared straight on the SQLite
// connection under a Qt one and run once per row. QSqlQuery makes a
// placeholder's name and a QVariant for every value it binds, which for a
// first save of 100,000 rows cost several times what SQLite spent on them.
class SqliteIntegerRowsWriter
{
public:
    SqliteIntegerRowsWriter(QSqlDatabase& database, const QString& statement);
    ~SqliteIntegerRowsWriter();
    SqliteIntegerRowsWriter(const SqliteIntegerRowsWriter&) = delete;
    SqliteIntegerRowsWriter& operator=(const SqliteIntegerRowsWriter&) = delete;

    // false when the statement could not be prepared or a row failed.
    bool isOk() const { return !m_error.isValid(); }
    const QSqlError& error() const { return m_error; }
    // Binds `values` to the placeholders in their order and runs the
    // statement; false on an error, which stays.
    bool write(const qint64* values, int count);

private:
    void setError(const QString& what, int code);

    sqlite3_stmt* m_statement = nullptr;
    QSqlError m_error;
};
