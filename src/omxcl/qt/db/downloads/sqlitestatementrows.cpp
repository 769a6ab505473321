/*
 * Prepares one SELECT on the SQLite handle beneath a Qt connection and steps through it, copying
 * rows out as SqlRowValues cells. The constructor maps the wanted columns to result positions
 * once. next() replaces the single current row and nextInto() adds to the caller's rows, but both
 * advance the same statement through step(). An error kept in m_error stops further stepping.
 */
#include "qt/db/downloads/sqlitestatementrows.h"

#include "qt/db/sqliteconnection.h"

#include <QSqlDatabase>
#include <sqlite3.h>

SqliteStatementRows::SqliteStatementRows(QSqlDatabase& database, const QString& statement,
                                         const char* const* columns, int count)
    : m_positions(size_t(count), -1), m_current(count)
{
    // One row of missing values, made while the positions are all -1, so current() has cells to
    // point at before the first next() and when preparing fails.
    m_current.append(nullptr, m_positions);
    sqlite3* db = sqliteConnectionOf(database, &m_error);
    if (!db)
        return;
    m_connection = db;
    const QByteArray text = statement.toUtf8();
    const int code = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_statement, nullptr);
    if (code != SQLITE_OK) {
        setError(QString::fromUtf8(sqlite3_errmsg(db)), code);
        return;
    }
    // Matched as QSqlRecord::indexOf matches, ignoring case; the first wins.
    const int resultColumns = sqlite3_column_count(m_statement);
    for (int c = 0; c < count; ++c) {
        for (int p = 0; p < resultColumns; ++p) {
            if (sqlite3_stricmp(sqlite3_column_name(m_statement, p), columns[c]) == 0) {
                m_positions[size_t(c)] = p;
                break;
            }
        }
    }
}

SqliteStatementRows::~SqliteStatementRows()
{
    finish();
}

void SqliteStatementRows::setError(const QString& what, int code)
{
    m_error = QSqlError(QStringLiteral("Unable to fetch row"), what, QSqlError::StatementError, QString::number(code));
}

bool SqliteStatementRows::step()
{
    if (!m_statement || !isOk())
        return false;
    const int code = sqlite3_step(m_statement);
    if (code == SQLITE_ROW)
        return true;
    if (code != SQLITE_DONE)
        setError(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_statement))), code);
    return false;
}

bool SqliteStatementRows::next()
{
    // m_current holds one row at a time, which is why current() can always ask for row 0.
    m_current.clear();
    const bool row = step();
    // Past the end every column reads as one the result lacks.
    m_current.append(row ? m_statement : nullptr, m_positions);
    return row;
}

bool SqliteStatementRows::nextInto(SqlRowValues& rows)
{
    if (!step())
        return false;
    rows.append(m_statement, m_positions);
    return true;
}

void SqliteStatementRows::finish()
{
    if (m_statement)
        sqlite3_finalize(m_statement);
    // With the pointer null, the destructor's call after an explicit finish() does nothing, and a
    // later step() returns false.
    m_statement = nullptr;
}

void SqliteStatementRows::releaseConnectionCache()
{
    if (m_connection)
        sqlite3_db_release_memory(m_connection);
}

