/*
 * Writes rows of integers by binding, stepping and resetting one prepared statement; the first
 * error stops all later writes.
 */
#include "qt/db/sqliteintegerrowswriter.h"

#include "qt/db/sqliteconnection.h"

#include <QByteArray>
#include <sqlite3.h>

SqliteIntegerRowsWriter::SqliteIntegerRowsWriter(QSqlDatabase& database, const QString& statement)
{
    m_statement = prepareOnSqliteConnection(database, statement, &m_error);
}

SqliteIntegerRowsWriter::~SqliteIntegerRowsWriter()
{
    // Finalizing null does nothing, so a failed prepare needs no check.
    sqlite3_finalize(m_statement);
}

void SqliteIntegerRowsWriter::setError(const QString& what, int code)
{
    // As the Qt driver reports it, so that a busy database reads as one.
    m_error = QSqlError(QStringLiteral("Unable to write row"), what, QSqlError::StatementError, QString::number(code));
}

bool SqliteIntegerRowsWriter::write(const qint64* values, int count)
{
    if (!m_statement || !isOk())
        return false;
    // SQLite numbers placeholders from 1. Bindings survive a reset, so a shorter row would reuse
    // the previous row's remaining values.
    for (int i = 0; i < count; ++i)
        sqlite3_bind_int64(m_statement, i + 1, values[i]);
    const int code = sqlite3_step(m_statement);
    if (code != SQLITE_DONE)
        setError(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_statement))), code);
    // Needed after a failure too: a statement not reset refuses new bindings.
    sqlite3_reset(m_statement);
    return code == SQLITE_DONE;
}
