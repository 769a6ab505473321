#pragma once

#include "qt/db/downloads/sqlrowvalues.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QSqlError>
#include <QString>
#include <QVariant>
#include <vector>

class QSqlDatabase;
struct sqlite3;
struct sqlite3_stmt;

// The rows of one SELECT read straight from the SQLite statement under a Qt
// connection. Each value is the one QSqlQuery would give (under the driver's
// default precision policy, a REAL is a double), but only the columns asked
// for are copied, as bytes, and converted only when read: QSqlQuery copies
// every column of every row into a QVariant first, which for a large table is
// most of the time spent reading it.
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

    // The current row's values, as SqlRowValues::Row reads them: valid until the next row.
    QVariant value(int column) const { return current().value(column); }
    QString text(int column) const { return current().text(column); }
    QByteArray bytes(int column) const { return current().bytes(column); }
    int int32(int column) const { return current().int32(column); }
    uint uint32(int column) const { return current().uint32(column); }
    qint64 int64(int column) const { return current().int64(column); }
    bool checkedInt32(int column, int* out) const { return current().checkedInt32(column, out); }
    bool checkedInt64(int column, qint64* out) const { return current().checkedInt64(column, out); }
    QByteArray bytesInPlace(int column) const { return current().bytesInPlace(column); }
    bool utf8InPlace(int column, QByteArrayView* utf8) const { return current().utf8InPlace(column, utf8); }

    // Moves to the next row and copies it into `rows` instead of the current
    // row; false at the end and on an error.
    bool nextInto(SqlRowValues& rows);
    int columnCount() const { return int(m_positions.size()); }

    // The current row.
    SqlRowValues::Row current() const { return m_current.row(0); }

private:
    bool step();
    void setError(const QString& what, int code);

    sqlite3* m_connection = nullptr;
    sqlite3_stmt* m_statement = nullptr;
    std::vector<int> m_positions;
    SqlRowValues m_current;
    QSqlError m_error;
};
