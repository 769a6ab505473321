/*
 * Builds the statements of one table from its declared columns and runs them on the shared
 * connection. Most writes go through execBound, which takes the write lock, runs the statement and
 * stores its error, or clears the old one on success. Whole rows try a kept SQLite statement first
 * and fall back to a kept Qt query. Methods that change records announce the change before writing
 * and confirm it only after success; schema changes and clearTable send no notices. Between
 * beginTransaction and endTransaction the database stays locked.
 */
#include "qt/db/sqltablemanager.h"

#include <QStringList>
#include <vector>
#include "qt/db/abstractsqldatabasemanager.h"
#include "qt/db/sqlbusytimeoutscope.h"
#include "qt/db/sqlitevariantrowwriter.h"
#include "qt/db/sqliteintegerrowswriter.h"
#include "qtapplogstream.h"

namespace {

// An error for input turned down before any SQL runs, so that callers find it in lastError() like
// a database error.
QSqlError refusal(const QString& text)
{
    return QSqlError(QStringLiteral("SqlTableManager"), text, QSqlError::StatementError);
}

} // namespace

SqlTableManager::SqlTableManager(const QString& tableName, QSharedPointer<AbstractSqlDatabaseManager> database)
    : m_database(std::move(database)), m_tableName(tableName)
{
}

bool SqlTableManager::isDeclaredColumn(const QString& name) const
{
    return columnIndex(name) >= 0;
}

// The comparison is exact, though SQLite ignores case in column names: "Id" is not found where
// "id" is declared.
qsizetype SqlTableManager::columnIndex(const QString& name) const
{
    for (qsizetype i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i).name == name)
            return i;
    }
    return -1;
}

bool SqlTableManager::execRecorded(const QString& text, const QVariantMap& bindings, bool needsAffectedRow)
{
    // The keys of `bindings` carry their colon, as in ":id". The lambda may hold the map by
    // reference because execBound runs it before returning.
    return execBound(text, false, needsAffectedRow, [&bindings](QSqlQuery& query) {
        for (auto it = bindings.cbegin(); it != bindings.cend(); ++it)
            query.bindValue(it.key(), it.value());
    });
}

// The result and the error are separate: with needsAffectedRow, a statement that ran but changed
// no row gives false while lastError() stays empty.
bool SqlTableManager::execBound(const QString& text, bool keep, bool needsAffectedRow,
                                const std::function<void(QSqlQuery&)>& bind)
{
    bool ok = false;
    QSqlError error;
    {
        SqlDatabaseWriteLocker locker(m_database.data());
        const auto run = [&](QSqlQuery& query) {
            bind(query);
            ok = query.exec();
            // Below 1 also covers the -1 that Qt gives when the number of rows is not known.
            if (ok && needsAffectedRow && query.numRowsAffected() < 1)
                ok = false; // ran, but changed nothing: no error to keep
            else if (!ok)
                error = query.lastError();
        };
        QSqlQuery* kept = keep ? m_database->keptQuery(text) : nullptr;
        if (kept) {
            run(*kept);
            // Reset, its values kept until the next row binds its own.
            kept->finish();
        } else if (auto [query, prepared] = m_database->createQuery(text); prepared) {
            run(query);
        } else {
            // The query of the condition above is still in scope here and holds the error of the
            // failed prepare.
            error = query.lastError();
        }
    }
    setLastError(error);
    return ok;
}

// Columns id INTEGER (key) and name TEXT in table t give "CREATE TABLE IF NOT EXISTS t (id
// INTEGER, name TEXT, PRIMARY KEY (id))". The key is a clause of its own so that it can span
// several columns.
bool SqlTableManager::createTable()
{
    QStringList defs;
    QStringList keys;
    for (const Column& c : m_columns) {
        defs << c.name + QLatin1Char(' ') + c.type;
        if (c.primaryKey)
            keys << c.name;
    }
    QString text = QStringLiteral("CREATE TABLE IF NOT EXISTS ") + m_tableName + QStringLiteral(" (")
                   + defs.join(QStringLiteral(", "));
    if (!keys.isEmpty())
        text += QStringLiteral(", PRIMARY KEY (") + keys.join(QStringLiteral(", ")) + QLatin1Char(')');
    text += QLatin1Char(')');
    // A new table in a file this run made holds nothing a crash could lose: its creation need not
    // wait for the disk (four syncs a table were most of a first start). Later writes sync as before.
    SqlDatabaseWriteLocker locker(m_database.data());
    // table_info gives no rows for a table that does not exist, so an empty set means that the
    // statement below creates it. execRecorded takes the write lock again under this one, so the
    // lock has to allow nesting.
    const bool unsynced = m_database->isNewFile() && tableColumns(m_tableName).empty();
    QVariant synchronous;
    if (unsynced) {
        auto [query, ok] = m_database->createQuery(QStringLiteral("PRAGMA synchronous"));
        // The old level is read before it is changed; if it cannot be read, the value stays
        // invalid and the level is left alone.
        if (ok && query.exec() && query.next())
            synchronous = query.value(0);
        if (synchronous.isValid())
            setSynchronous(QStringLiteral("OFF"));
    }
    const bool created = execRecorded(text, {}, false);
    if (synchronous.isValid())
        setSynchronous(QString::number(synchronous.toInt()));
    return created;
}

void SqlTableManager::setSynchronous(const QString& level)
{
    // PRAGMA takes no bound parameters: the level is ours.
    auto [query, ok] = m_database->createQuery(QStringLiteral("PRAGMA synchronous=") + level);
    if (ok)
        query.exec();
}

// The names as the database has them now, from field 1 of each table_info row. A missing table and
// a failed query both give an empty set.
std::set<QString> SqlTableManager::tableColumns(const QString& table)
{
    std::set<QString> result;
    // PRAGMA takes no bound parameters; only our own table names come here.
    auto [query, ok] = m_database->createQuery(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    if (!ok || !query.exec())
        return result;
    while (query.next())
        result.insert(query.value(1).toString());
    return result;
}

// Only adds: columns in the table that are no longer declared stay, and the primaryKey flag is not
// applied. After a failure the columns added so far remain, and a later call goes on from there,
// since it reads the table again.
bool SqlTableManager::addMissingColumns()
{
    const std::set<QString> existing = tableColumns(m_tableName);
    for (const Column& c : m_columns) {
        if (existing.count(c.name))
            continue;
        if (!addColumn(c.name, c.type))
            return false;
    }
    return true;
}

bool SqlTableManager::addColumn(const QString& name, const QString& type)
{
    return execRecorded(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3;").arg(m_tableName, name, type), {}, false);
}

// Takes no write lock and leaves lastError() alone: a failure shows in `ok`, its error in the
// returned query. On success the query stands before the first row, so the caller has to call
// next() first.
SqlTableManager::SelectResult SqlTableManager::select(const QString& columns, const QString& where,
                                                      const QVariantMap& bindings)
{
    QString text = QStringLiteral("SELECT %2 FROM %1").arg(m_tableName, columns);
    // Both texts go in by one arg() call: with two, a "%2" inside the first would be replaced as
    // well.
    if (!where.isEmpty())
        text = QStringLiteral("%1 WHERE %2").arg(text, where);
    SelectResult result;
    auto [query, ok] = m_database->createQuery(text);
    result.ok = ok;
    if (ok) {
        // Rows are read once, front to back: a scrollable query keeps a copy of
        // every row it fetched, which for the downloads table is most of the
        // start-up's time and memory.
        query.setForwardOnly(true);
        for (auto it = bindings.cbegin(); it != bindings.cend(); ++it)
            query.bindValue(it.key(), it.value());
        result.ok = query.exec();
        if (result.ok)
            result.record = query.record();
    }
    result.query = std::move(query);
    return result;
}

bool SqlTableManager::replaceIntegerRows(const QStringList& columns, qsizetype count,
                                         const std::function<void(qint64* values, qsizetype row)>& fillRow)
{
    // Nothing to write, so no change notice goes out and the last error stays as it was.
    if (count == 0)
        return true;
    // A first start can record every download at once: a statement prepared
    // per row cost more than writing it, and so did Qt's binding of each value.
    QSqlError error;
    db()->notifyDatabaseAboutToChange();
    {
        SqlDatabaseWriteLocker locker(db());
        const QString placeholders = QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", "));
        SqliteIntegerRowsWriter writer(db()->database(), QStringLiteral("REPLACE INTO ") + m_tableName
                                                             + QStringLiteral(" (") + columns.join(QStringLiteral(", "))
                                                             + QStringLiteral(") VALUES (") + placeholders
                                                             + QLatin1Char(')'));
        // One buffer serves all rows: fillRow has to set every value, or the previous row's is
        // written again.
        std::vector<qint64> values(size_t(columns.size()));
        for (qsizetype i = 0; writer.isOk() && i < count; ++i) {
            fillRow(values.data(), i);
            writer.write(values.data(), int(values.size()));
        }
        error = writer.error();
    }
    setLastError(error);
    if (!error.isValid())
        db()->notifyDatabaseChanged();
    else
        logTableError(OMX_SOURCE, error);
    return !error.isValid();
}

// REPLACE removes the old row with the same key, so a column not given here becomes NULL rather
// than keeping its value; upsertRecords keeps it. With columns id, name, size and values for id
// and size, size is not at position 1 and columnIndex finds it at 2. A name given twice keeps its
// last value.
bool SqlTableManager::replaceRecord(const ColumnValues& values)
{
    // Bound by position, every declared column its value or NULL, as an
    // unbound placeholder of a fresh statement would be.
    QVariantList row(m_columns.size());
    for (qsizetype i = 0; i < values.size(); ++i) {
        const auto& [name, value] = values.at(i);
        // Callers mostly give the columns in their declared order.
        const qsizetype at = i < m_columns.size() && m_columns.at(i).name == name ? i : columnIndex(name);
        if (at < 0) {
            setLastError(refusal(QStringLiteral("no column %1 in %2").arg(name, m_tableName)));
            return false;
        }
        row[at] = value;
    }
    return replaceRow(row);
}

bool SqlTableManager::replaceRow(const QVariantList& row, bool notify)
{
    // Values are matched to columns by position alone, so the counts have to agree.
    if (row.size() != m_columns.size()) {
        setLastError(refusal(QStringLiteral("%1 values for the %2 columns of %3")
                                 .arg(row.size())
                                 .arg(m_columns.size())
                                 .arg(m_tableName)));
        return false;
    }
    // Kept until setColumns clears it. The text is also what the connection's kept statements are
    // looked up by.
    if (m_replaceText.isEmpty()) {
        QStringList names;
        for (const Column& c : m_columns)
            names << c.name;
        m_replaceText = QStringLiteral("REPLACE INTO ") + m_tableName + QStringLiteral(" (")
                        + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
                        + QStringList(m_columns.size(), QStringLiteral("?")).join(QStringLiteral(", "))
                        + QLatin1Char(')');
    }
    if (notify)
        m_database->notifyDatabaseAboutToChange();
    // Compiled once per connection: thousands of records written one after
    // another would each parse the same statement.
    bool ok = false;
    // False here means that the row was not tried, not that it failed: a write that failed leaves
    // `ok` false and is not run again through Qt.
    if (!replaceRowDirectly(row, &ok)) {
        ok = execBound(m_replaceText, true, true, [&row](QSqlQuery& query) {
            for (qsizetype i = 0; i < row.size(); ++i)
                query.bindValue(int(i), row.at(i));
        });
    }
    if (ok && notify)
        m_database->notifyDatabaseChanged();
    return ok;
}

bool SqlTableManager::replaceRowDirectly(const QVariantList& row, bool* ok)
{
    if (!SqliteVariantRowWriter::canBind(row))
        return false;
    QSqlError error;
    {
        SqlDatabaseWriteLocker locker(m_database.data());
        SqliteVariantRowWriter* writer = m_database->keptRowWriter(m_replaceText);
        // Neither `ok` nor the last error has been touched yet; the caller's execBound sets both.
        if (!writer)
            return false;
        int changes = 0;
        *ok = writer->write(row, &error, &changes) && changes > 0;
    }
    setLastError(error);
    return true;
}

// For key id and values id and name, the text is "INSERT INTO t (id, name) VALUES (:id, :name) ON
// CONFLICT(id) DO UPDATE SET name=excluded.name". An existing row keeps the columns that are not
// given. All refusals come before the change notice.
bool SqlTableManager::upsertRecords(const ColumnValues& values)
{
    QStringList keys;
    for (const Column& c : m_columns) {
        if (c.primaryKey)
            keys << c.name;
    }
    QStringList names;
    QStringList placeholders;
    QStringList updates;
    QVariantMap bindings;
    for (const auto& [name, value] : values) {
        if (!isDeclaredColumn(name)) {
            setLastError(refusal(QStringLiteral("no column %1 in %2").arg(name, m_tableName)));
            return false;
        }
        names << name;
        placeholders << QLatin1Char(':') + name;
        bindings.insert(QLatin1Char(':') + name, value);
        // Key columns are left out of the update: on a conflict they already hold the same values.
        if (!keys.contains(name))
            updates << QStringLiteral("%1=excluded.%1").arg(name);
    }
    if (keys.isEmpty()) {
        setLastError(refusal(QStringLiteral("%1 has no key to upsert on").arg(m_tableName)));
        return false;
    }
    // Without this, DO UPDATE SET would be followed by nothing and not parse.
    if (updates.isEmpty()) {
        setLastError(refusal(QStringLiteral("upsert into %1 holds only key columns").arg(m_tableName)));
        return false;
    }
    // A key left out would not be matched against the existing row's, so the statement could
    // insert a second row instead of updating.
    for (const QString& key : std::as_const(keys)) {
        if (!names.contains(key)) {
            setLastError(refusal(QStringLiteral("upsert into %1 lacks the key %2").arg(m_tableName, key)));
            return false;
        }
    }
    const QString text = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT(%4) DO UPDATE SET %5")
                             .arg(m_tableName, names.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", ")),
                                  keys.join(QStringLiteral(", ")), updates.join(QStringLiteral(", ")));
    m_database->notifyDatabaseAboutToChange();
    const bool ok = execRecorded(text, bindings, true);
    if (ok)
        m_database->notifyDatabaseChanged();
    return ok;
}

// Removes the rows that match every given column: id and part give "WHERE id=:id AND part=:part".
// Matching no row is still success. A null value matches nothing, since "=" is never true for NULL
// in SQL.
bool SqlTableManager::removeRecords(const QMap<QString, QVariant>& keys)
{
    QStringList terms;
    QVariantMap bindings;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        if (!isDeclaredColumn(it.key())) {
            setLastError(refusal(QStringLiteral("no column %1 in %2").arg(it.key(), m_tableName)));
            return false;
        }
        terms << QStringLiteral("%1=:%1").arg(it.key());
        bindings.insert(QLatin1Char(':') + it.key(), it.value());
    }
    // An empty key map leaves a dangling WHERE that does not prepare: never a
    // delete of every row by mistake.
    const QString text = QStringLiteral("DELETE FROM ") + m_tableName + QStringLiteral(" WHERE ")
                         + terms.join(QStringLiteral(" AND "));
    m_database->notifyDatabaseAboutToChange();
    const bool ok = execRecorded(text, bindings, false);
    if (ok)
        m_database->notifyDatabaseChanged();
    return ok;
}

// A failed id does not undo the others: the removals that worked are still committed, and the
// result is false. Without a transaction of its own, each removal runs as a separate statement.
// Every id sends its own change notices.
bool SqlTableManager::removeRecordsWithIds(const QString& keyColumn, const QList<qint64>& ids)
{
    const bool transaction = beginTransaction();
    bool ok = true;
    for (qint64 id : ids) {
        if (!removeRecords({{keyColumn, id}})) {
            ok = false;
            // Each of the rest would wait on the same lock.
            if (SqlBusyTimeoutScope::isBusy(lastError()))
                break;
        }
    }
    // Ended only if begun here, as endTransaction also releases the lock that beginTransaction
    // took. A failed commit is rolled back, so none of the removals count.
    if (transaction && !endTransaction()) {
        OMX_LOG_DEFAULT << "[SqlTableManager]: WARNING: removal from " << m_tableName << " not committed";
        return false;
    }
    return ok;
}

bool SqlTableManager::clearTable()
{
    return execRecorded(QStringLiteral("DELETE FROM %1;").arg(m_tableName), {}, false);
}

// On true the database stays locked until endTransaction, which has to follow exactly once. On
// false the lock is already released and endTransaction must not be called. lastError() is not set
// in either case.
bool SqlTableManager::beginTransaction()
{
    m_database->lock();
    if (!m_database->database().transaction()) {
        m_database->unlock();
        return false;
    }
    return true;
}

bool SqlTableManager::endTransaction(bool commit)
{
    QSqlDatabase& handle = m_database->database();
    // Taken before the rollback below, so that the caller learns of the failed commit and not of
    // the rollback's success.
    const bool ok = commit ? handle.commit() : handle.rollback();
    // SQLite keeps a transaction whose commit failed (a busy database) open:
    // left so, every later statement of this connection would land in it.
    if (commit && !ok)
        handle.rollback();
    // Released last, so that no other writer gets in while the transaction is still open.
    m_database->unlock();
    return ok;
}

// Returns a copy made under the mutex, since another thread may store an error meanwhile.
QSqlError SqlTableManager::lastError() const
{
    QMutexLocker locker(&m_errorMutex);
    return m_lastError;
}

void SqlTableManager::clearLastError()
{
    setLastError(QSqlError());
}

void SqlTableManager::setLastError(const QSqlError& error)
{
    QMutexLocker locker(&m_errorMutex);
    m_lastError = error;
}

void SqlTableManager::logTableError(const char* source, const QSqlError& error)
{
    OMX_LOG_DEFAULT << "[" << source << "]: WARNING: DB TABLE ERROR: " << error.text();
}
