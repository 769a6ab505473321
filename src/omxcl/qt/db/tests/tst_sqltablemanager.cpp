/*
 * Tests the table layer on real SQLite files: creating a table or adding its missing columns,
 * accepting or refusing writes, holding the write lock, and storing values as the Qt driver does.
 * init() gives each case a new file, connection and lock, and cleanup() drops the connection. A
 * test that needs a table sets g_columns first and then constructs a TestTable, whose constructor
 * does the schema work and reports the outcome in "failed". Results are read back through
 * readColumn() or plain queries, and writes are also judged by lastError() and the two change
 * signals.
 */
#include <QtTest>
#include <QSignalSpy>
#include "dbtesthelpers.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/db/sqldatabasemanager.h"
#include "qt/db/sqleasytablemanager.h"
#include "qt/db/sqlitevariantrowwriter.h"

namespace {

// A table whose columns each case sets before building it.
SqlTableManager::Columns g_columns;

// The base takes this class as its template argument and gets the table's name and columns from
// the static functions below. g_columns is shared by the whole file, so a test that does not set
// it before building a table gets the columns of the case before.
class TestTable : public SqlEasyTableManager<TestTable>
{
public:
    using SqlEasyTableManager<TestTable>::SqlEasyTableManager;
    // Several tests spell this name out in their own SQL, so a change here has to be made there
    // too.
    static QString sqlTableName() { return QStringLiteral("items"); }
    static Columns sqlTableColumns() { return g_columns; }
};

// The last value marks a column of the primary key. Id and Kind used together form one key of two
// columns, so a write that names its row by key has to give both.
const SqlTableManager::Column Id{QStringLiteral("id"), QStringLiteral("INTEGER"), true};
const SqlTableManager::Column Kind{QStringLiteral("kind"), QStringLiteral("TEXT"), true};
const SqlTableManager::Column Title{QStringLiteral("title"), QStringLiteral("TEXT"), false};
const SqlTableManager::Column Size{QStringLiteral("size"), QStringLiteral("INTEGER"), false};

// Returns one column's values in the order of id. The table must have an "id" column, which is why
// writes() does not call this for the table without a key.
QVariantList readColumn(SqlTableManager& table, const QString& column)
{
    QVariantList values;
    // The second argument is the condition, so the sort order is appended to one that holds for
    // all rows.
    auto result = table.select(QStringLiteral("*"), QStringLiteral("1=1 ORDER BY id"));
    // A text no test expects as a value, so a failed select cannot pass for an empty table.
    if (!result.ok)
        return {QStringLiteral("select failed")};
    // The columns come in the order of the table in the file, which can differ from the declared
    // one, so the index is looked up by name.
    const int index = result.record.indexOf(column);
    while (result.query.next())
        values << result.query.value(index);
    return values;
}

} // namespace

// The test keeps its own pointer to the lock it hands to the manager, so that it can try the lock
// from outside.
class TstSqlTableManager : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void olderFileGainsMissingColumns_data();
    void olderFileGainsMissingColumns();
    void writes_data();
    void writes();
    void selectErrorLeavesLastError();
    void transactionHoldsTheWriteLock();
    void newFileTablesKeepTheSyncLevel_data();
    void newFileTablesKeepTheSyncLevel();
    void replacesRunOneKeptStatement();
    void rowWriterBindsAsTheQtDriver_data();
    void rowWriterBindsAsTheQtDriver();

private:
    void exec(const QString& text);

    QTemporaryDir m_dir;
    QSharedPointer<SqlDatabaseManager> m_db;
    QSharedPointer<QRecursiveMutex> m_lock;
};

// QtTest calls this before each test function and again before each data row, so rows of one table
// of cases do not see each other's data.
void TstSqlTableManager::init()
{
    // Static, so the number goes on across cases: t1.sqlite, t2.sqlite and so on.
    static int n = 0;
    m_lock = QSharedPointer<QRecursiveMutex>::create();
    m_db = QSharedPointer<SqlDatabaseManager>::create(m_dir.filePath(QStringLiteral("t%1.sqlite").arg(++n)),
                                                      QStringLiteral("t"), m_lock);
    QVERIFY(m_db->openDatabase());
}

// Frees the connection name "t", which the next init() opens again. The tables are locals of the
// tests and already gone at this point.
void TstSqlTableManager::cleanup()
{
    m_db.reset();
}

void TstSqlTableManager::exec(const QString& text)
{
    auto [q, ok] = m_db->createQuery(text);
    QVERIFY2(ok && q.exec(), qPrintable(text));
}

void TstSqlTableManager::olderFileGainsMissingColumns_data()
{
    QTest::addColumn<QString>("oldSchema");
    QTest::addColumn<SqlTableManager::Columns>("declared");
    QTest::addColumn<bool>("failed");
    // Compared with the contents of a std::set, so the names must be listed in its sort order,
    // capitals first: "TITLE" before "id".
    QTest::addColumn<QStringList>("columnsAfter");

    QTest::newRow("missing column added, old rows NULL")
        << "CREATE TABLE items (id INTEGER, title TEXT, PRIMARY KEY (id))"
        << SqlTableManager::Columns{Id, Title, Size} << false << QStringList{"id", "size", "title"};
    // The lookup is case-sensitive and finds no "title" beside "TITLE", but SQLite ignores case in
    // column names and refuses to add it as a duplicate. Building the table therefore fails and
    // the file keeps its two columns.
    QTest::newRow("name differing in case is not recognised")
        << "CREATE TABLE items (id INTEGER, TITLE TEXT, PRIMARY KEY (id))"
        << SqlTableManager::Columns{Id, Title, Size} << true << QStringList{"TITLE", "id"};
    // An empty schema means that no table is made beforehand, so the constructor has to create it.
    QTest::newRow("fresh file, no key column") << QString() << SqlTableManager::Columns{Title, Size} << false
                                               << QStringList{"size", "title"};
}

void TstSqlTableManager::olderFileGainsMissingColumns()
{
    QFETCH(QString, oldSchema);
    QFETCH(SqlTableManager::Columns, declared);
    QFETCH(bool, failed);
    QFETCH(QStringList, columnsAfter);

    if (!oldSchema.isEmpty()) {
        exec(oldSchema);
        // Sets the key alone, so this one old row shows what an added column holds for rows
        // written before it.
        exec(QStringLiteral("INSERT INTO items (id) VALUES (7)"));
    }
    // Must exist before the table is built, as the warning is logged during construction.
    TestLogCapture log;
    g_columns = declared;
    TestTable table(m_db);
    QCOMPARE(table.failed, failed);
    const std::set<QString> columns = table.tableColumns(QStringLiteral("items"));
    QCOMPARE(QStringList(columns.begin(), columns.end()), columnsAfter);
    if (failed) {
        // the second missing column ("size") is not tried after the first failed
        QVERIFY(log.text().contains(QStringLiteral("[SqlEasyTableManager]: WARNING: DB CREATE TABLE ERROR: ")));
        QVERIFY(table.lastError().isValid());
    } else if (!oldSchema.isEmpty()) {
        const QVariantList sizes = readColumn(table, QStringLiteral("size"));
        QCOMPARE(sizes.size(), 1);
        QVERIFY(sizes.first().isNull());
    }
}

void TstSqlTableManager::writes_data()
{
    using Values = SqlTableManager::ColumnValues;
    QTest::addColumn<SqlTableManager::Columns>("declared");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<Values>("values");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("errorKept");
    // Expected number of each signal. They are counted apart because a write can announce a change
    // and then fail, which gives 1 and 0.
    QTest::addColumn<int>("aboutToChange");
    QTest::addColumn<int>("changed");
    QTest::addColumn<QVariantList>("titlesAfter");

    const SqlTableManager::Columns two{Id, Kind, Title, Size};
    // The titles of the two rows writes() puts in first; a refused write must leave them as they
    // are.
    const QVariantList before{"a", "b"};
    // "size" is left out here: an upsert takes a part of the non-key columns.
    QTest::newRow("upsert updates non-key columns")
        << two << "upsert" << Values{{"id", 1}, {"kind", "k"}, {"title", "A"}} << true << false << 1 << 1
        << QVariantList{"A", "b"};
    QTest::newRow("upsert inserts a new key")
        << two << "upsert" << Values{{"id", 3}, {"kind", "k"}, {"title", "c"}} << true << false << 1 << 1
        << QVariantList{"a", "b", "c"};
    // The refusals of upsert and replace come before any signal is sent, hence 0 and 0.
    QTest::newRow("upsert refused: only key columns")
        << two << "upsert" << Values{{"id", 1}, {"kind", "k"}} << false << true << 0 << 0 << before;
    QTest::newRow("upsert refused: a key column missing")
        << two << "upsert" << Values{{"id", 1}, {"title", "X"}} << false << true << 0 << 0 << before;
    // The titles given for this case are not compared, since reading them back needs an "id"
    // column.
    QTest::newRow("upsert refused: table without key")
        << SqlTableManager::Columns{Title, Size} << "upsert" << Values{{"title", "X"}, {"size", 1}} << false << true
        << 0 << 0 << QVariantList{"a", "b"};
    // Column names become part of the SQL text and cannot be bound like values, so a name that is
    // not declared is refused and the statement is not run.
    QTest::newRow("upsert refused: undeclared column")
        << two << "upsert" << Values{{"id", 1}, {"kind", "k"}, {"title=1; --", "X"}} << false << true << 0 << 0
        << before;
    QTest::newRow("replace whole row")
        << two << "replace" << Values{{"id", 2}, {"kind", "k"}, {"title", "B"}, {"size", 5}} << true << false << 1 << 1
        << QVariantList{"a", "B"};
    QTest::newRow("replace refused: undeclared column")
        << two << "replace" << Values{{"id", 2}, {"nope", 1}} << false << true << 0 << 0 << before;
    QTest::newRow("remove by key") << two << "remove" << Values{{"id", 1}, {"kind", "k"}} << true << false << 1 << 1
                                   << QVariantList{"b"};
    // Deleting no row is no error in SQL, so the call succeeds and sends both signals although the
    // content is the same.
    QTest::newRow("remove of no row succeeds")
        << two << "remove" << Values{{"id", 9}, {"kind", "k"}} << true << false << 1 << 1 << before;
    // The change is announced before the empty key is turned down, so databaseAboutToChange comes
    // without a databaseChanged after it.
    QTest::newRow("remove with empty key fails") << two << "remove" << Values{} << false << true << 1 << 0 << before;
    QTest::newRow("clear notifies nothing") << two << "clear" << Values{} << true << false << 0 << 0 << QVariantList{};
}

void TstSqlTableManager::writes()
{
    using Values = SqlTableManager::ColumnValues;
    QFETCH(SqlTableManager::Columns, declared);
    QFETCH(QString, operation);
    QFETCH(Values, values);
    QFETCH(bool, ok);
    QFETCH(bool, errorKept);
    QFETCH(int, aboutToChange);
    QFETCH(int, changed);
    QFETCH(QVariantList, titlesAfter);

    g_columns = declared;
    TestTable table(m_db);
    QVERIFY(!table.failed);
    // Looks at the first column alone, so a keyed declaration has to begin with a key column.
    const bool keyed = declared.first().primaryKey;
    for (const auto& [id, title] : {std::pair{1, "a"}, std::pair{2, "b"}}) {
        Values row{{"title", title}, {"size", 0}};
        // The table without a key does not declare these columns, and giving them would have the
        // row refused.
        if (keyed)
            row << Values{{"id", id}, {"kind", "k"}};
        QVERIFY(table.replaceRecord(row));
    }

    // Created after the rows above are in, because those replaces send the same signals and would
    // be counted.
    QSignalSpy aboutSpy(m_db.data(), &AbstractSqlDatabaseManager::databaseAboutToChange);
    QSignalSpy changedSpy(m_db.data(), &AbstractSqlDatabaseManager::databaseChanged);
    bool result = false;
    if (operation == QLatin1String("upsert"))
        result = table.upsertRecords(values);
    else if (operation == QLatin1String("replace"))
        result = table.replaceRecord(values);
    else if (operation == QLatin1String("remove")) {
        QMap<QString, QVariant> keys;
        for (const auto& [name, value] : values)
            keys.insert(name, value);
        result = table.removeRecords(keys);
    } else {
        // Reached for any operation name not listed above, not just "clear".
        result = table.clearTable();
    }
    QCOMPARE(result, ok);
    QCOMPARE(table.lastError().isValid(), errorKept);
    QCOMPARE(aboutSpy.size(), aboutToChange);
    QCOMPARE(changedSpy.size(), changed);
    if (keyed)
        QCOMPARE(readColumn(table, QStringLiteral("title")), titlesAfter);
    QVERIFY(m_lock->tryLock()); // every path released the write lock
    m_lock->unlock();
}

void TstSqlTableManager::selectErrorLeavesLastError()
{
    g_columns = {Id, Kind, Title};
    TestTable table(m_db);
    // Refused because the key column "kind" is missing, which leaves a known error to compare
    // with.
    QVERIFY(!table.upsertRecords({{"id", 1}}));
    const QString refusal = table.lastError().text();
    // Both parts are broken SQL, so the statement fails. The failure is reported in the result's
    // ok, and the error of the earlier write has to stay.
    auto result = table.select(QStringLiteral("* FROM"), QStringLiteral("id ="));
    QVERIFY(!result.ok);
    QCOMPARE(table.lastError().text(), refusal);
}

void TstSqlTableManager::transactionHoldsTheWriteLock()
{
    g_columns = {Id, Kind, Title};
    TestTable table(m_db);
    QVERIFY(table.beginTransaction());
    QVERIFY(table.replaceRecord({{"id", 1}, {"kind", "k"}, {"title", "t"}}));
    bool lockedElsewhere = true;
    // The lock is recursive: the thread that holds it could take it again, so another thread has
    // to try.
    QThread* other = QThread::create([&] {
        lockedElsewhere = !m_lock->tryLock();
        if (!lockedElsewhere)
            m_lock->unlock();
    });
    other->start();
    other->wait();
    delete other;
    // Read after wait(), so the plain bool needs no protection.
    QVERIFY(lockedElsewhere);
    // false rolls back: the call itself succeeds, and the row replaced above is gone in the next
    // check.
    QVERIFY(table.endTransaction(false));
    QCOMPARE(readColumn(table, QStringLiteral("title")), QVariantList{});
}

void TstSqlTableManager::newFileTablesKeepTheSyncLevel_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("newFile");
    QTest::newRow("no file") << QString() << true;
    // SQLite takes a file of zero length for an empty database, so it counts as new just like a
    // missing one.
    QTest::newRow("empty file") << QStringLiteral("empty") << true;
    QTest::newRow("file with a table") << QStringLiteral("table") << false;
}

// A table made in a new file skips the disk syncs of its own commit only: a connection left
// unsynced would lose the rows written after it on a crash.
void TstSqlTableManager::newFileTablesKeepTheSyncLevel()
{
    QFETCH(QString, before);
    QFETCH(bool, newFile);
    static int n = 0;
    const QString path = m_dir.filePath(QStringLiteral("mt%1.sqlite").arg(++n));
    if (before == QLatin1String("empty")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (before == QLatin1String("table")) {
        // This manager ends with the branch, so the file is closed before the one under test opens
        // it.
        SqlDatabaseManager older(path, QStringLiteral("older"), QSharedPointer<QRecursiveMutex>::create());
        QVERIFY(older.openDatabase());
        auto [q, ok] = older.createQuery(QStringLiteral("CREATE TABLE other (x INTEGER)"));
        QVERIFY(ok && q.exec());
    }
    {
        // The block ends the table and the manager before the reader opens, so the reader finds
        // what was written to the file, not what a connection holds.
        const auto db = QSharedPointer<MultiThreadedSqlDatabaseManager>::create(path, QStringLiteral("mt"));
        // Invalid when the statement failed; an empty text when it gave no row.
        const auto pragma = [&db](const QString& text) -> QVariant {
            auto [q, ok] = db->createQuery(text);
            if (!ok || !q.exec())
                return {};
            return q.next() ? q.value(0) : QVariant(QString());
        };
        // 1 is neither 0, which turns syncs off, nor SQLite's own default of 2, so both a level
        // left off and one reset to the default would show below. Setting it gives no row, which
        // the helper returns as an empty but valid text.
        QVERIFY(pragma(QStringLiteral("PRAGMA synchronous=1")).isValid());
        // Asked before the table is built, while the file still has the content the case gave it.
        QCOMPARE(db->isNewFile(), newFile);
        g_columns = {Id, Title};
        TestTable table(db);
        QVERIFY(!table.failed);
        QCOMPARE(pragma(QStringLiteral("PRAGMA synchronous")).toInt(), 1);
        QVERIFY(table.replaceRecord({{"id", 3}, {"title", "kept"}}));
    }
    SqlDatabaseManager reader(path, QStringLiteral("reader"), QSharedPointer<QRecursiveMutex>::create());
    QVERIFY(reader.openDatabase());
    auto [q, ok] = reader.createQuery(QStringLiteral("SELECT title FROM items WHERE id = 3"));
    QVERIFY(ok && q.exec() && q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("kept"));
}

// Each replace runs the statement its connection keeps: no value of the row
// before may stay bound, a failed row leaves it usable, and a closed
// connection drops it (one left open would keep the connection in use).
void TstSqlTableManager::replacesRunOneKeptStatement()
{
    // The type text carries the constraint, so a row without a title passes the column checks and
    // fails when the statement runs.
    const SqlTableManager::Column required{QStringLiteral("title"), QStringLiteral("TEXT NOT NULL"), false};
    g_columns = {Id, Kind, required, Size};
    TestTable table(m_db);
    QVERIFY(!table.failed);
    QVERIFY(table.replaceRecord({{"id", 1}, {"kind", "k"}, {"title", "A"}, {"size", 5}}));
    // Out of the declared order, without "size".
    QVERIFY(table.replaceRecord({{"title", "B"}, {"kind", "k"}, {"id", 1}}));
    // One row remains because both have the key (1, "k"). Its title is right although the values
    // came in another order, so they are matched to columns by name; "size" must be NULL, not the
    // 5 of the row before.
    QCOMPARE(readColumn(table, QStringLiteral("title")), QVariantList{"B"});
    QVERIFY(readColumn(table, QStringLiteral("size")).first().isNull());

    // The missing title is NULL and breaks NOT NULL. The next replace has to work on the same
    // statement and clear the error again.
    QVERIFY(!table.replaceRecord({{"id", 2}, {"kind", "k"}}));
    QVERIFY(table.lastError().isValid());
    QVERIFY(table.replaceRecord({{"id", 2}, {"kind", "k"}, {"title", "C"}}));
    QVERIFY(!table.lastError().isValid());
    QCOMPARE(readColumn(table, QStringLiteral("title")), (QVariantList{"B", "C"}));

    // Qt prints this warning when a connection is removed while a query on it is still alive; from
    // here on it fails the test.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("still in use")));
    QVERIFY(m_db->closeDatabase());
    QVERIFY(m_db->openDatabase());
    // The table object outlives the closing, so its statement has to be prepared again on the new
    // connection.
    QVERIFY(table.replaceRecord({{"id", 3}, {"kind", "k"}, {"title", "D"}}));
    QCOMPARE(readColumn(table, QStringLiteral("title")), (QVariantList{"B", "C", "D"}));
}

void TstSqlTableManager::rowWriterBindsAsTheQtDriver_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("int") << QVariant(-7);
    QTest::newRow("bool") << QVariant(true);
    QTest::newRow("false") << QVariant(false);
    // Above 2147483647, so it would come out negative if bound as a 32-bit int.
    QTest::newRow("uint above int") << QVariant(4000000000u);
    QTest::newRow("int64") << QVariant(qint64(1) << 40);
    QTest::newRow("negative int64") << QVariant(-(qint64(1) << 40) - 3);
    QTest::newRow("double") << QVariant(1.5);
    // The characters after "a" take 2, 3 and 4 bytes in UTF-8, and the last takes two units in
    // UTF-16, so a length counted in the wrong encoding would show.
    QTest::newRow("text") << QVariant(QStringLiteral("a\u00e4\u20ac\U0001F600"));
    // Empty and null are separate cases for text and for bytes, since a writer that looks at the
    // length alone would treat them alike.
    QTest::newRow("empty text") << QVariant(QStringLiteral(""));
    QTest::newRow("null text") << QVariant(QString());
    // The length is given because the data begins with a zero byte, where a C string would end.
    QTest::newRow("bytes") << QVariant(QByteArray("\0\1\xff", 3));
    QTest::newRow("empty bytes") << QVariant(QByteArray(""));
    QTest::newRow("null bytes") << QVariant(QByteArray());
    QTest::newRow("no value") << QVariant();
}

// A row written straight on SQLite stores each value with the type and
// content the Qt driver gives it: a stored record reads back the same.
void TstSqlTableManager::rowWriterBindsAsTheQtDriver()
{
    QFETCH(QVariant, value);
    // A BLOB column converts nothing on storing, so typeof() below shows the type that was bound.
    exec(QStringLiteral("CREATE TABLE v (id INTEGER PRIMARY KEY, v BLOB)"));
    const QString text = QStringLiteral("REPLACE INTO v (id, v) VALUES (?, ?)");
    QVERIFY(SqliteVariantRowWriter::canBind({1, value}));
    // Works on the manager's own connection, so both rows go into the same open database.
    SqliteVariantRowWriter writer(m_db->database(), text);
    QVERIFY(writer.isPrepared());
    QSqlError error;
    int changes = 0;
    QVERIFY(writer.write({1, value}, &error, &changes));
    QCOMPARE(changes, 1);
    auto [query, ok] = m_db->createQuery(text);
    QVERIFY(ok);
    // The Qt driver's row gets id 2 and the writer's has id 1, so the sorted select gives the
    // writer's first.
    query.bindValue(0, 2);
    query.bindValue(1, value);
    QVERIFY(query.exec());
    // typeof() tells the storage class and quote() the content as an SQL literal; together they
    // tell NULL, '' and an empty blob apart.
    auto [read, readOk] = m_db->createQuery(QStringLiteral("SELECT typeof(v), quote(v) FROM v ORDER BY id"));
    QVERIFY(readOk && read.exec());
    QVERIFY(read.next());
    const QString type = read.value(0).toString();
    const QString quoted = read.value(1).toString();
    QVERIFY(read.next());
    QCOMPARE(type, read.value(0).toString());
    QCOMPARE(quoted, read.value(1).toString());
    // A value of a type it does not bind goes through Qt instead.
    QVERIFY(!SqliteVariantRowWriter::canBind({1, QDateTime::currentDateTimeUtc()}));
    // The type decides, not the value: 1 would fit SQLite's signed 64-bit integer, but other
    // quint64 values would not.
    QVERIFY(!SqliteVariantRowWriter::canBind({1, QVariant(quint64(1))}));
}

QTEST_GUILESS_MAIN(TstSqlTableManager)
#include "tst_sqltablemanager.moc"
