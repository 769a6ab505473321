#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVariant>
#include <vector>

struct sqlite3_stmt;

// Rows' values copied out of an SQLite statement, each read as QSqlQuery
// would give it (under the driver's default precision policy, a REAL is a
// double). Copied, a row outlives the statement's next step and can be read
// on another thread than the connection's.
class SqlRowValues
{
    struct Cell;

public:
    // One row's values, valid while its SqlRowValues is unchanged.
    class Row
    {
    public:
        // As QSqlQuery::value; a column the result lacks reads as an invalid value.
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
        // The bytes of a BLOB as bytes() gives them, but not copied. Anything
        // else reads as bytes() does.
        QByteArray bytesInPlace(int column) const;
        // The UTF-8 bytes of a TEXT value as stored, not copied. False for any other type.
        bool utf8InPlace(int column, QByteArrayView* utf8) const;

    private:
        friend class SqlRowValues;
        Row(const SqlRowValues* rows, const Cell* cells) : m_rows(rows), m_cells(cells) {}
        const Cell& cell(int column) const { return m_cells[column]; }
        QByteArrayView stored(const Cell& cell) const;
        // A TEXT value as SQLite converts it to UTF-16.
        QString textOf(const Cell& cell) const;
        // The value of a column that holds an integer, or null.
        const Cell* integerCell(int column) const;

        const SqlRowValues* m_rows;
        const Cell* m_cells;
    };

    explicit SqlRowValues(int columns) : m_columns(columns) {}

    // Copies the statement's current row; `positions` give the place of each
    // of the columns in the result, -1 for one it lacks. Without a statement,
    // a row of columns it lacks.
    void append(sqlite3_stmt* statement, const std::vector<int>& positions);
    qsizetype count() const { return m_columns > 0 ? qsizetype(m_cells.size()) / m_columns : 0; }
    Row row(qsizetype index) const { return Row(this, m_cells.data() + index * m_columns); }
    // Empties it, keeping its room for the next rows.
    void clear();

private:
    enum Type : quint8 { Missing, Null, Integer, Real, Text, Blob };
    struct Cell
    {
        union {
            qint64 integer;
            double real;
            struct
            {
                quint32 offset;
                quint32 size;
            } bytes;
        };
        Type type;
        // A TEXT value that is not valid UTF-8: its place in m_converted.
        qint32 converted;
    };

    void appendBytes(const char* data, int size);

    int m_columns;
    std::vector<Cell> m_cells;
    // The values' bytes, the first m_usedBytes of it.
    std::vector<char> m_bytes;
    size_t m_usedBytes = 0;
    // SQLite's own UTF-16 of texts that are not valid UTF-8 (rare).
    QList<QString> m_converted;
};
