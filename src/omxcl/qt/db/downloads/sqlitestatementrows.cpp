#include "qt/db/downloads/sqlitestatementrows.h"

#include "qt/db/downloads/sqlvalueconversion.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QUtf8StringView>
#include <cstring>
#include <sqlite3.h>

SqliteStatementRows::SqliteStatementRows(QSqlDatabase& database, const QString& statement,
                                         const char* const* columns, int count)
    : m_positions(size_t(count), -1)
{
    const QVariant handle = database.driver() ? database.driver()->handle() : QVariant();
    if (!handle.isValid() || std::strcmp(handle.typeName(), "sqlite3*") != 0) {
        m_error = QSqlError(QStringLiteral("Not an SQLite connection"), QString(), QSqlError::ConnectionError);
        return;
    }
    sqlite3* db = *static_cast<sqlite3* const*>(handle.constData());
    if (!db) {
        m_error = QSqlError(QStringLiteral("The connection is not open"), QString(), QSqlError::ConnectionError);
        return;
    }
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

bool SqliteStatementRows::next()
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

void SqliteStatementRows::finish()
{
    if (m_statement)
        sqlite3_finalize(m_statement);
    m_statement = nullptr;
}

void SqliteStatementRows::releaseConnectionCache()
{
    if (m_connection)
        sqlite3_db_release_memory(m_connection);
}

sqlite3_value* SqliteStatementRows::valueOf(int column) const
{
    const int p = position(column);
    // One call under the connection's mutex per value; the sqlite3_value_*
    // reads of it take none. The connection is this thread's alone (a Qt
    // connection is used only from the thread that made it), which is what
    // reading an unprotected value needs.
    return m_statement && p >= 0 ? sqlite3_column_value(m_statement, p) : nullptr;
}

QString SqliteStatementRows::textOfTextValue(sqlite3_value* v)
{
    // Valid UTF-8 decodes to what SQLite's own conversion gives, without its
    // intermediate copy; anything else goes through that conversion.
    const auto* utf8 = reinterpret_cast<const char*>(sqlite3_value_text(v));
    const int size = sqlite3_value_bytes(v);
    if (utf8 && QUtf8StringView(utf8, size).isValidUtf8())
        return QString::fromUtf8(utf8, size);
    return QString(static_cast<const QChar*>(sqlite3_value_text16(v)),
                   sqlite3_value_bytes16(v) / qsizetype(sizeof(QChar)));
}

QVariant SqliteStatementRows::value(int column) const
{
    sqlite3_value* v = valueOf(column);
    if (!v)
        return QVariant();
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_value_int64(v)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_value_double(v));
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_value_blob(v)), sqlite3_value_bytes(v)));
    default:
        return QVariant(textOfTextValue(v));
    }
}

sqlite3_value* SqliteStatementRows::integerValue(int column) const
{
    sqlite3_value* v = valueOf(column);
    return v && sqlite3_value_type(v) == SQLITE_INTEGER ? v : nullptr;
}

// An integer is converted as QVariant converts a qint64: cut to the low bits.
int SqliteStatementRows::int32(int column) const
{
    sqlite3_value* v = integerValue(column);
    return v ? int(sqlite3_value_int64(v)) : value(column).toInt();
}

uint SqliteStatementRows::uint32(int column) const
{
    sqlite3_value* v = integerValue(column);
    return v ? uint(sqlite3_value_int64(v)) : value(column).toUInt();
}

qint64 SqliteStatementRows::int64(int column) const
{
    sqlite3_value* v = integerValue(column);
    return v ? qint64(sqlite3_value_int64(v)) : value(column).toLongLong();
}

bool SqliteStatementRows::checkedInt32(int column, int* out) const
{
    sqlite3_value* v = integerValue(column);
    if (!v)
        return SqlValueConversion::toInt32(value(column), out);
    *out = int(sqlite3_value_int64(v));
    return true;
}

bool SqliteStatementRows::checkedInt64(int column, qint64* out) const
{
    sqlite3_value* v = integerValue(column);
    if (!v)
        return SqlValueConversion::toInt64(value(column), out);
    *out = qint64(sqlite3_value_int64(v));
    return true;
}

QString SqliteStatementRows::text(int column) const
{
    if (sqlite3_value* v = valueOf(column)) {
        switch (sqlite3_value_type(v)) {
        case SQLITE_TEXT:
            return textOfTextValue(v);
        case SQLITE_NULL:
            return QString();
        case SQLITE_INTEGER:
            return QString::number(qint64(sqlite3_value_int64(v)));
        default:
            break;
        }
    }
    return value(column).toString();
}

QByteArray SqliteStatementRows::bytes(int column) const
{
    if (sqlite3_value* v = valueOf(column)) {
        switch (sqlite3_value_type(v)) {
        case SQLITE_BLOB:
            return QByteArray(static_cast<const char*>(sqlite3_value_blob(v)), sqlite3_value_bytes(v));
        case SQLITE_NULL:
            return QByteArray();
        default:
            break;
        }
    }
    return value(column).toByteArray();
}

QByteArray SqliteStatementRows::bytesInPlace(int column) const
{
    sqlite3_value* v = valueOf(column);
    if (v && sqlite3_value_type(v) == SQLITE_BLOB) {
        const auto* data = static_cast<const char*>(sqlite3_value_blob(v));
        if (data)
            return QByteArray::fromRawData(data, sqlite3_value_bytes(v));
    }
    return bytes(column);
}

bool SqliteStatementRows::utf8InPlace(int column, QByteArrayView* utf8) const
{
    sqlite3_value* v = valueOf(column);
    if (!v || sqlite3_value_type(v) != SQLITE_TEXT)
        return false;
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
    *utf8 = QByteArrayView(text, text ? sqlite3_value_bytes(v) : 0);
    return true;
}
