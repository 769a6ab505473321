/*
 * Checks SqliteStatementRows against Qt's own SQLite driver: the same SELECT runs through both on
 * one connection, and each cell must agree in type, nullness, value and conversions. Two further
 * tests cover failure, one with a statement that cannot be prepared and one with a database file
 * truncated while rows are being read. Each test builds its own TestDatabase.
 */
#include <QtTest>
#include <QSqlRecord>
#include <unistd.h>
#include "qt/db/downloads/sqlitestatementrows.h"
#include "qt/db/downloads/sqlvalueconversion.h"
#include "testdatabase.h"

namespace {

// The enum below indexes this array, so both must keep the same order. No test table has a column
// "missing", which makes index 3 the absent-column case.
const char* const Columns[] = {"t", "b", "i", "missing"};
enum { T, B, I, Missing };

// Every storage class SQLite has, in a column of each declared type;
// texts that are no valid UTF-8 among them.
const char* const CellValues[] = {
    "NULL", "0", "-9223372036854775808", "4294967296", "1.5", "1e20", "-0.0", "''", "'abc'",
    "'ü€𝄞 x'", "'a' || char(0) || 'b'", "CAST(X'C328' AS TEXT)", "CAST(X'C0AF' AS TEXT)",
    "CAST(X'EDA080' AS TEXT)", "CAST(X'F4908080' AS TEXT)", "X''", "X'00FF'", "X'7B7D'", "'12x'", "' 42 '", "'-7'", "'3000000000'", "2147483648", "-2147483649"};

} // namespace

class TstSqliteStatementRows : public QObject
{
    Q_OBJECT
private slots:
    void valuesAreThoseOfTheQtDriver();
    void aStatementThatDoesNotPrepareIsAnError();
    void aFileCutUnderAReaderIsAnError();
};

void TstSqliteStatementRows::valuesAreThoseOfTheQtDriver()
{
    TestDatabase t;
    QVERIFY(t.exec(QStringLiteral("CREATE TABLE cells (n INTEGER, t TEXT, b BLOB, i INTEGER)")));
    int n = 0;
    for (const char* value : CellValues) {
        // The value is pasted in as SQL, so SQLite evaluates expressions such as the CASTs. One
        // literal goes into all three columns, where the declared type decides what is stored:
        // '-7' stays text in t but becomes an integer in i.
        QVERIFY(t.exec(QStringLiteral("INSERT INTO cells VALUES (%1, %2, %2, %2)").arg(++n).arg(QLatin1String(value))));
    }
    auto [query, ok] = t.db()->createQuery(QStringLiteral("SELECT * FROM cells ORDER BY n"));
    QVERIFY(ok);
    query.setForwardOnly(true);
    QVERIFY(query.exec());
    const QSqlRecord record = query.record();
    // Both readers step side by side, so the two statements need the same ORDER BY. The 4 is the
    // length of Columns.
    SqliteStatementRows rows(t.db()->database(), QStringLiteral("SELECT * FROM cells ORDER BY n"), Columns, 4);
    QVERIFY(rows.isOk());
    int read = 0;
    while (query.next()) {
        QVERIFY(rows.next());
        ++read;
        for (int c : {T, B, I}) {
            const QVariant expected = query.value(record.indexOf(QLatin1String(Columns[c])));
            // read has already been raised for this row, so row 1 is described by CellValues[0].
            const QString where = QStringLiteral("row %1 (%2), column %3")
                                      .arg(read)
                                      .arg(QLatin1String(CellValues[read - 1]), QLatin1String(Columns[c]));
            const QVariant value = rows.value(c);
            // QVariant equality can hold across numeric types, such as an integer 1 and a double
            // 1.0, so the type is compared on its own.
            QVERIFY2(value.metaType() == expected.metaType(), qPrintable(where));
            QVERIFY2(value.isNull() == expected.isNull(), qPrintable(where));
            QVERIFY2(value == expected, qPrintable(where));
            const QString text = rows.text(c);
            // A null QString equals an empty one, so only the isNull comparison tells a NULL cell
            // from ''. The byte checks below need it for the same reason.
            QVERIFY2(text == expected.toString() && text.isNull() == expected.toString().isNull(), qPrintable(where));
            const QByteArray bytes = rows.bytes(c);
            QVERIFY2(bytes == expected.toByteArray() && bytes.isNull() == expected.toByteArray().isNull(),
                     qPrintable(where));
            QVERIFY2(rows.bytesInPlace(c) == bytes && rows.bytesInPlace(c).isNull() == bytes.isNull(),
                     qPrintable(where));
            QVERIFY2(rows.int32(c) == expected.toInt(), qPrintable(where));
            QVERIFY2(rows.uint32(c) == expected.toUInt(), qPrintable(where));
            QVERIFY2(rows.int64(c) == expected.toLongLong(), qPrintable(where));
            // All outputs start at 7, so a failed conversion that leaves its output alone matches
            // on both sides, while one that writes something else on one side only is caught.
            int int32 = 7, expectedInt32 = 7;
            qint64 int64 = 7, expectedInt64 = 7;
            QVERIFY2(rows.checkedInt32(c, &int32) == SqlValueConversion::toInt32(expected, &expectedInt32)
                         && int32 == expectedInt32,
                     qPrintable(where));
            QVERIFY2(rows.checkedInt64(c, &int64) == SqlValueConversion::toInt64(expected, &expectedInt64)
                         && int64 == expectedInt64,
                     qPrintable(where));
        }
        // A column the table lacks reads as QSqlQuery reads index -1.
        QVERIFY(!rows.value(Missing).isValid());
        QVERIFY(rows.text(Missing).isNull());
        QVERIFY(rows.bytesInPlace(Missing).isNull());
    }
    // The loop ends with the Qt query, so this proves that every inserted row was compared; the
    // next check proves that the other reader has no row left either.
    QCOMPARE(read, int(std::size(CellValues)));
    QVERIFY(!rows.next());
    QVERIFY(rows.isOk());
}

void TstSqliteStatementRows::aStatementThatDoesNotPrepareIsAnError()
{
    TestDatabase t;
    SqliteStatementRows rows(t.db()->database(), QStringLiteral("SELECT * FROM nowhere"), Columns, 4);
    QVERIFY(!rows.isOk());
    QVERIFY(rows.error().text().contains(QStringLiteral("no such table")));
    // Reading on after the failure is allowed: a caller's loop runs zero times and a cell reads as
    // invalid.
    QVERIFY(!rows.next());
    QVERIFY(!rows.value(T).isValid());
}

// A file cut short (or failing) under a reader ends the statement with an
// error, and the process goes on.
void TstSqliteStatementRows::aFileCutUnderAReaderIsAnError()
{
    TestDatabase t;
    QVERIFY(t.exec(QStringLiteral("CREATE TABLE cells (t TEXT, b BLOB, i INTEGER)")));
    // Every seventh of the 3000 rows gets a 5000-byte blob. That is 428 rows and about 2.1 MB, far
    // beyond the 64 KiB left after the cut.
    QVERIFY(t.exec(QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 3000) "
                                  "INSERT INTO cells SELECT 'row ' || x, randomblob(CASE WHEN x % 7 = 0 THEN 5000 ELSE x % 300 END), x "
                                  "FROM n")));
    // A new connection: the pages must come from the file, not the writer's cache.
    t.reopen();
    SqliteStatementRows rows(t.db()->database(), QStringLiteral("SELECT * FROM cells"), Columns, 4);
    // Ten rows are read first so that the statement is under way when the file shrinks.
    for (int i = 0; i < 10; ++i)
        QVERIFY(rows.next());
    QVERIFY(::truncate(QFile::encodeName(t.filePath()).constData(), 64 * 1024) == 0);
    int more = 0;
    while (rows.next())
        ++more;
    // 10 of 3000 rows were read before the cut, so 2990 more would mean that nothing was lost. The
    // exact number is left open.
    QVERIFY2(more < 2990, "rows past the cut were read");
    // next() returns false both at the end of the rows and on failure; isOk() tells them apart.
    QVERIFY(!rows.isOk());
    QVERIFY(!rows.error().databaseText().isEmpty());
}

QTEST_GUILESS_MAIN(TstSqliteStatementRows)
#include "tst_sqlitestatementrows.moc"
