/*
 * Checks the two SQL tables that keep a folder for a file type number or for a URL hash. Rows go
 * in through write() or raw SQL and come out through loadAll(), while plain SELECTs look at the
 * stored text, so the stored form and the form given to callers are checked apart. A
 * PortablePathsMapper passed to the constructor translates between the two forms; with a null one
 * the paths stay as they are. Where reading back matters, a second table object on the same
 * database does it, so the result cannot come from the first object's memory.
 */
#include <QtTest>
#include "qt/db/downloads/pathbyfiletypesqltable.h"
#include "qt/db/downloads/pathbyurlhashsqltable.h"
#include "testdatabase.h"
#include "testlogcapture.h"

namespace {

QSharedPointer<const PortablePathsMapper> folderTablesPortable()
{
    // The first argument switches portable mode on. With this mapping "/media/usb/Veltrane/Videos"
    // is stored as "appdir/Videos", while a folder outside the mapped one, such as
    // "/home/u/Music", comes back unchanged.
    return QSharedPointer<const PortablePathsMapper>::create(
        true, QList<PortablePathsMapper::Mapping>{{"/media/usb/Veltrane", "appdir"}});
}

} // namespace

class TstFolderTables : public QObject
{
    Q_OBJECT
private slots:
    void tablesAsCreated();
    void fileTypesRoundTripPortable();
    void urlHashesRoundTrip();
    void rowsThatDoNotConvertAreSkipped();
    void refusedCreateAndMissingTable();
};

void TstFolderTables::tablesAsCreated()
{
    TestDatabase t;
    PathByFileTypeSqlTable types(t.db(), {});
    PathByUrlHashSqlTable hashes(t.db(), {});
    QVERIFY(!types.failed);
    QVERIFY(!hashes.failed);
    // SQLite keeps the text of the CREATE statement, so this pins column order, types, key clause
    // and even the spacing.
    QCOMPARE(t.scalar("SELECT sql FROM sqlite_master WHERE name='pathByFileType'").toString(),
             QStringLiteral("CREATE TABLE pathByFileType (type INTEGER, path TEXT, PRIMARY KEY (type))"));
    QCOMPARE(t.scalar("SELECT sql FROM sqlite_master WHERE name='pathByUrlHash'").toString(),
             QStringLiteral("CREATE TABLE pathByUrlHash (hash TEXT, path TEXT, PRIMARY KEY (hash))"));
    // an older table without "path" gets it
    TestDatabase old;
    QVERIFY(old.exec("CREATE TABLE pathByUrlHash (hash TEXT, PRIMARY KEY (hash))"));
    PathByUrlHashSqlTable migrated(old.db(), {});
    QVERIFY(!migrated.failed);
    // The write needs both columns, so it can succeed only if the constructor added "path" to the
    // table it found.
    QVERIFY(migrated.write("0123456789abcdef0123456789abcdef", "/home/u/Music"));
}

void TstFolderTables::fileTypesRoundTripPortable()
{
    TestDatabase t;
    {
        PathByFileTypeSqlTable table(t.db(), folderTablesPortable());
        QVERIFY(table.loadAll().isEmpty());
        QVERIFY(table.write(2, "/media/usb/Veltrane/Videos"));
        QVERIFY(table.write(1, "/home/u/Music"));
        QVERIFY(table.write(1, "/home/u/Music/new")); // one row, the last folder
    }
    // Three writes leave two rows, because "type" is the primary key and the second write for type
    // 1 replaces the first.
    QCOMPARE(t.rowCount("pathByFileType"), 2);
    QCOMPARE(t.scalar("SELECT path FROM pathByFileType WHERE type=2").toString(), QStringLiteral("appdir/Videos"));
    // read back absolute, with or without portable mode now
    for (bool portableNow : {true, false}) {
        // Both rounds give the same mapping and differ only in the mode, so folders stored in
        // portable mode must stay readable after it is switched off.
        const auto mapper = QSharedPointer<const PortablePathsMapper>::create(
            portableNow, QList<PortablePathsMapper::Mapping>{{"/media/usb/Veltrane", "appdir"}});
        PathByFileTypeSqlTable table(t.db(), mapper);
        const PathByFileTypeSqlTable::Paths expected{{2, "/media/usb/Veltrane/Videos"}, {1, "/home/u/Music/new"}};
        QCOMPARE(table.loadAll(), expected);
    }
    // without a mapper folders are stored as they are
    PathByFileTypeSqlTable plain(t.db(), {});
    QVERIFY(plain.write(3, "/media/usb/Veltrane/Pictures"));
    QCOMPARE(t.scalar("SELECT path FROM pathByFileType WHERE type=3").toString(),
             QStringLiteral("/media/usb/Veltrane/Pictures"));
    // Without a mapper the stored relative text is handed out untranslated.
    QCOMPARE(plain.loadAll().value(2), QStringLiteral("appdir/Videos"));
}

void TstFolderTables::urlHashesRoundTrip()
{
    TestDatabase t;
    const QString key1 = "5ababd603b22780302dd8d83498e5172";
    const QString key2 = "dad6114808cd21bffc1a09c3c794a245";
    {
        PathByUrlHashSqlTable table(t.db(), folderTablesPortable());
        QVERIFY(table.write(key1, "/media/usb/Veltrane/Site"));
        QVERIFY(table.write(key2, "/home/u/Site files"));
        QVERIFY(table.lastError().text().isEmpty());
    }
    QCOMPARE(t.scalar(QStringLiteral("SELECT path FROM pathByUrlHash WHERE hash='%1'").arg(key1)).toString(),
             QStringLiteral("appdir/Site"));
    PathByUrlHashSqlTable table(t.db(), folderTablesPortable());
    const PathByUrlHashSqlTable::Paths expected{{key1, "/media/usb/Veltrane/Site"}, {key2, "/home/u/Site files"}};
    QCOMPARE(table.loadAll(), expected);
}

void TstFolderTables::rowsThatDoNotConvertAreSkipped()
{
    TestDatabase t;
    PathByFileTypeSqlTable types(t.db(), {});
    PathByUrlHashSqlTable hashes(t.db(), {});
    // "type" is the rowid: only integers get in
    QVERIFY(t.exec("INSERT INTO pathByFileType (type, path) VALUES (1, '/m'), (4, NULL), (5, '')"));
    // Unlike an integer key, a TEXT primary key admits NULL in SQLite, so a row without a hash can
    // exist and loading has to pass over it.
    QVERIFY(t.exec("INSERT INTO pathByUrlHash (hash, path) VALUES ('aa', '/a'), (NULL, '/n'), ('bb', NULL)"));
    // A NULL path drops its row, but an empty path is a value: type 4 is missing here and type 5
    // stays.
    const PathByFileTypeSqlTable::Paths expectedTypes{{1, "/m"}, {5, ""}};
    QCOMPARE(types.loadAll(), expectedTypes);
    const PathByUrlHashSqlTable::Paths expectedHashes{{"aa", "/a"}};
    QCOMPARE(hashes.loadAll(), expectedHashes);
}

void TstFolderTables::refusedCreateAndMissingTable()
{
    TestLogCapture log;
    {
        TestDatabase t;
        // From here SQLite refuses writes on this connection, so the constructor's CREATE TABLE
        // fails.
        QVERIFY(t.exec("PRAGMA query_only=ON"));
        PathByFileTypeSqlTable table(t.db(), {});
        QVERIFY(table.failed);
        QVERIFY(log.text().contains("[SqlEasyTableManager]: WARNING: DB CREATE TABLE ERROR: "));
        QVERIFY(table.loadAll().isEmpty());
        QVERIFY(!table.write(1, "/home/u/Music"));
        QVERIFY(table.lastError().isValid());
    }
    TestDatabase t;
    PathByUrlHashSqlTable table(t.db(), {});
    QVERIFY(table.write("aa", "/a"));
    // The table vanishes under an object that was constructed well, so the failure now has to be
    // noticed by each call and not by the constructor.
    QVERIFY(t.exec("DROP TABLE pathByUrlHash"));
    QVERIFY(table.loadAll().isEmpty());
    QVERIFY(log.text().contains("WARNING: DB TABLE ERROR: "));
    QVERIFY(!table.write("bb", "/b"));
    QVERIFY(table.lastError().isValid());
}

QTEST_GUILESS_MAIN(TstFolderTables)
#include "tst_foldertables.moc"
