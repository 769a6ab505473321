#include "qt/db/downloads/sqlrowvalues.h"

#include "qt/db/downloads/sqlvalueconversion.h"

#include <QUtf8StringView>
#include <algorithm>
#include <cstring>
#include <sqlite3.h>

void SqlRowValues::append(sqlite3_stmt* statement, const std::vector<int>& positions)
{
    // Made in place: a cell put together beside and copied in stalled on
    // reading back its own narrow stores.
    m_cells.resize(m_cells.size() + size_t(m_columns));
    Cell* cells = m_cells.data() + m_cells.size() - size_t(m_columns);
    for (int column = 0; column < m_columns; ++column) {
        Cell& cell = cells[column];
        cell.converted = -1;
        const int p = positions[size_t(column)];
        // One call under the connection's mutex per value; the sqlite3_value_*
        // reads of it take none. The connection is this thread's alone (a Qt
        // connection is used only from the thread that made it), which is what
        // reading an unprotected value needs.
        sqlite3_value* v = statement && p >= 0 ? sqlite3_column_value(statement, p) : nullptr;
        if (!v) {
            cell.type = Missing;
            continue;
        }
        switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
            cell.type = Integer;
            cell.integer = sqlite3_value_int64(v);
            break;
        case SQLITE_FLOAT:
            cell.type = Real;
            cell.real = sqlite3_value_double(v);
            break;
        case SQLITE_NULL:
            cell.type = Null;
            break;
        case SQLITE_BLOB: {
            cell.type = Blob;
            const auto* data = static_cast<const char*>(sqlite3_value_blob(v));
            const int size = data ? sqlite3_value_bytes(v) : 0;
            cell.bytes = {quint32(m_usedBytes), quint32(size)};
            appendBytes(data, size);
            break;
        }
        default: {
            cell.type = Text;
            const auto* utf8 = reinterpret_cast<const char*>(sqlite3_value_text(v));
            const int size = utf8 ? sqlite3_value_bytes(v) : 0;
            cell.bytes = {quint32(m_usedBytes), quint32(size)};
            appendBytes(utf8, size);
            // Valid UTF-8 decodes to what SQLite's own conversion gives; the
            // rest keeps that conversion, made while the value is at hand.
            if (!utf8 || !QUtf8StringView(utf8, size).isValidUtf8()) {
                cell.converted = qint32(m_converted.size());
                m_converted.append(QString(static_cast<const QChar*>(sqlite3_value_text16(v)),
                                           sqlite3_value_bytes16(v) / qsizetype(sizeof(QChar))));
            }
            break;
        }
        }
    }
}

void SqlRowValues::appendBytes(const char* data, int size)
{
    if (size <= 0)
        return;
    // Grown seldom, and used again after clear(): no per-value insert.
    if (m_usedBytes + size_t(size) > m_bytes.size())
        m_bytes.resize(std::max(2 * m_bytes.size(), m_usedBytes + size_t(size)));
    std::memcpy(m_bytes.data() + m_usedBytes, data, size_t(size));
    m_usedBytes += size_t(size);
}

void SqlRowValues::clear()
{
    m_cells.clear();
    m_usedBytes = 0;
    m_converted.clear();
}

QByteArrayView SqlRowValues::Row::stored(const Cell& cell) const
{
    // An empty text stays a non-null view, as SQLite gives it.
    static const char empty = 0;
    if (cell.bytes.size == 0)
        return QByteArrayView(&empty, 0);
    return QByteArrayView(m_rows->m_bytes.data() + cell.bytes.offset, cell.bytes.size);
}

QString SqlRowValues::Row::textOf(const Cell& cell) const
{
    if (cell.converted >= 0)
        return m_rows->m_converted.at(cell.converted);
    const QByteArrayView utf8 = stored(cell);
    return QString::fromUtf8(utf8.data(), utf8.size());
}

QVariant SqlRowValues::Row::value(int column) const
{
    const Cell& c = cell(column);
    switch (c.type) {
    case Missing:
        return QVariant();
    case Integer:
        return QVariant(qint64(c.integer));
    case Real:
        return QVariant(c.real);
    case Null:
        return QVariant(QMetaType::fromType<QString>());
    case Blob:
        return QVariant(bytes(column));
    case Text:
        break;
    }
    return QVariant(textOf(c));
}

const SqlRowValues::Cell* SqlRowValues::Row::integerCell(int column) const
{
    const Cell& c = cell(column);
    return c.type == Integer ? &c : nullptr;
}

// An integer is converted as QVariant converts a qint64: cut to the low bits.
int SqlRowValues::Row::int32(int column) const
{
    const Cell* c = integerCell(column);
    return c ? int(c->integer) : value(column).toInt();
}

uint SqlRowValues::Row::uint32(int column) const
{
    const Cell* c = integerCell(column);
    return c ? uint(c->integer) : value(column).toUInt();
}

qint64 SqlRowValues::Row::int64(int column) const
{
    const Cell* c = integerCell(column);
    return c ? c->integer : value(column).toLongLong();
}

bool SqlRowValues::Row::checkedInt32(int column, int* out) const
{
    const Cell* c = integerCell(column);
    if (!c)
        return SqlValueConversion::toInt32(value(column), out);
    *out = int(c->integer);
    return true;
}

bool SqlRowValues::Row::checkedInt64(int column, qint64* out) const
{
    const Cell* c = integerCell(column);
    if (!c)
        return SqlValueConversion::toInt64(value(column), out);
    *out = c->integer;
    return true;
}

QString SqlRowValues::Row::text(int column) const
{
    const Cell& c = cell(column);
    switch (c.type) {
    case Text:
        return textOf(c);
    case Null:
        return QString();
    case Integer:
        return QString::number(c.integer);
    default:
        return value(column).toString();
    }
}

QByteArray SqlRowValues::Row::bytes(int column) const
{
    const Cell& c = cell(column);
    switch (c.type) {
    case Blob: {
        // SQLite gives no bytes for an empty BLOB: a null array, as the driver reads it.
        const QByteArrayView data = stored(c);
        return data.isEmpty() ? QByteArray() : data.toByteArray();
    }
    case Null:
        return QByteArray();
    default:
        return value(column).toByteArray();
    }
}

QByteArray SqlRowValues::Row::bytesInPlace(int column) const
{
    const Cell& c = cell(column);
    if (c.type == Blob && c.bytes.size > 0) {
        const QByteArrayView data = stored(c);
        return QByteArray::fromRawData(data.data(), data.size());
    }
    return bytes(column);
}

bool SqlRowValues::Row::utf8InPlace(int column, QByteArrayView* utf8) const
{
    const Cell& c = cell(column);
    if (c.type != Text)
        return false;
    *utf8 = stored(c);
    return true;
}
