#pragma once

#include <QList>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QSharedPointer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <functional>
#include <set>
#include <utility>

class AbstractSqlDatabaseManager;

// The SQL of one table, built from its declared columns. Identifiers in the
// statements are only the table's own name and its declared columns; every
// value is bound.
class SqlTableManager
{
public:
    struct Column
    {
        QString name;
        QString type;
        bool primaryKey = false;
    };
    using Columns = QList<Column>;
    using ColumnValues = QList<std::pair<QString, QVariant>>;

    struct SelectResult
    {
        QSqlQuery query;
        QSqlRecord record;
        bool ok = false;
    };

    SqlTableManager(const QString& tableName, QSharedPointer<AbstractSqlDatabaseManager> database);

    const QString& tableName() const { return m_tableName; }
    const Columns& columns() const { return m_columns; }

    bool createTable();
    std::set<QString> tableColumns(const QString& table);
    bool addMissingColumns();
    bool addColumn(const QString& name, const QString& type);
    // `where` is a condition written by the table class itself; values in it
    // are placeholders bound from `bindings` (":name" -> value).
    SelectResult select(const QString& columns, const QString& where = QString(),
                        const QVariantMap& bindings = QVariantMap());
    bool replaceRecord(const ColumnValues& values);
    // One value for each of columns(), in their order. Without `notify` the
    // caller sends the database's change notices, once for many rows.
    bool replaceRow(const QVariantList& row, bool notify = true);
    // `count` rows of integer `columns` through one prepared REPLACE under one
    // write lock; `fillRow` puts row i's values in their order. Stops at the
    // first error.
    bool replaceIntegerRows(const QStringList& columns, qsizetype count,
                            const std::function<void(qint64* values, qsizetype row)>& fillRow);
    bool upsertRecords(const ColumnValues& values);
    bool removeRecords(const QMap<QString, QVariant>& keys);
    // The rows whose keyColumn holds one of ids, in one transaction when one
    // can be had; false when any of them failed.
    bool removeRecordsWithIds(const QString& keyColumn, const QList<qint64>& ids);
    bool clearTable();
    bool beginTransaction();
    bool endTransaction(bool commit = true);

    // The line table classes write when a read fails; `source` is OMX_SOURCE.
    static void logTableError(const char* source, const QSqlError& error);

    QSqlError lastError() const;
    void clearLastError();
    void setLastError(const QSqlError& error);

protected:
    void setColumns(const Columns& columns)
    {
        m_columns = columns;
        m_replaceText.clear();
    }
    bool isDeclaredColumn(const QString& name) const;
    // -1 for a name that is not declared.
    qsizetype columnIndex(const QString& name) const;
    AbstractSqlDatabaseManager* db() const { return m_database.data(); }

private:
    // Runs a statement that records its error, under the write lock.
    bool execRecorded(const QString& text, const QVariantMap& bindings, bool needsAffectedRow);
    // Runs `text` bound by `bind` under the writers' lock; `keep` runs the
    // connection's kept statement of it where there is one.
    bool execBound(const QString& text, bool keep, bool needsAffectedRow, const std::function<void(QSqlQuery&)>& bind);
    // The REPLACE of a row on the connection's kept SQLite statement; false
    // where the row or the connection needs Qt's own, `ok` set otherwise.
    bool replaceRowDirectly(const QVariantList& row, bool* ok);
    void setSynchronous(const QString& level);

    QSharedPointer<AbstractSqlDatabaseManager> m_database;
    QString m_tableName;
    Columns m_columns;
    // Made at the first replaceRecord from the columns.
    QString m_replaceText;
    mutable QMutex m_errorMutex;
    QSqlError m_lastError;
};
