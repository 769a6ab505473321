#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSqlError>
#include <QString>
#include <QVariant>
#include <vector>

class QSqlDatabase;
struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

// The rows of one SELECT read straight from the SQLite statement under a Qt
// connection. Each value is the one QSqlQuery would give (under the driver's
// default precision policy, a REAL is a double), but only the
// columns asked for are converted, when asked: QSqlQuery copies every column
// of every row into a QVariant first, which for a large table is most of the
// time spent reading it.
class SqliteStatementRows
{
public:
    // `columns` name the columns by the numbers the readers use; a column the
    // result lacks reads as an invalid value.
    // The file is read, never memory-mapped: a read error on a map ends the
    // process with SIGBUS, where a read ends the statement with an error.
    SqliteStatementRows(QSqlDatabase& database, const QString& statement, const char* const* columns, int count);
    ~SqliteStatementRows();
    SqliteStatementRows(const SqliteStatementRows&) = delete;
    SqliteStatementRows& operator=(const SqliteStatementRows&) = delete;

    // false when the statement could not be prepared or a step failed.
    bool isOk() const { return !m_error.isValid(); }
    const QSqlError& error() const { return m_error; }
    // Moves to the next row; false at the end and on an error.
    bool next();
    // Ends the statement; the values of its last row go with it.
    void finish();
    // Frees the pages the connection keeps cached: after one pass over a
    // large table they are of no further use and would stay resident.
    void releaseConnectionCache();

    // As QSqlQuery::value.
    QVariant value(int column) const;
    // value(column).toString(), value(column).toByteArray(), value(column).toInt().
    QString text(int column) const;
    QByteArray bytes(int column) const;
    int int32(int column) const;
    // value(column).toUInt() and value(column).toLongLong().
    uint uint32(int column) const;
    qint64 int64(int column) const;
    // As SqlValueConversion::toInt32 and toInt64 of value(column).
    bool checkedInt32(int column, int* out) const;
    bool checkedInt64(int column, qint64* out) const;
    // The bytes of a BLOB as bytes() gives them, but not copied: valid until
    // the next row. Anything else reads as bytes() does.
    QByteArray bytesInPlace(int column) const;
    // The UTF-8 bytes of a TEXT value, not copied: valid until the next row or
    // the next read of the same column. False for any other type.
    bool utf8InPlace(int column, QByteArrayView* utf8) const;

private:
    int position(int column) const { return m_positions[size_t(column)]; }
    // The current row's value of a column, null when there is none.
    sqlite3_value* valueOf(int column) const;
    // The value of a column that holds an integer, or null.
    sqlite3_value* integerValue(int column) const;
    static QString textOfTextValue(sqlite3_value* value);
    void setError(const QString& what, int code);

    sqlite3* m_connection = nullptr;
    sqlite3_stmt* m_statement = nullptr;
    std::vector<int> m_positions;
    QSqlError m_error;
};
