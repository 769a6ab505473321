/*
 * Checks the counted SQLite connection that SingleThreadedDBProvider holds, and how
 * BatchDownloadsProvider, given a pointer to it, brings its table into shape. Constructing the
 * provider opens the file and registers a Qt connection under the given name; constructing the
 * table reader then creates its table or adds missing columns. Each test makes its temporary
 * directory before the provider, so the provider is destroyed before the directory is removed.
 */
#include <QtTest>

#include <QSqlDatabase>

#include "appdbprovider.h"
#include "batchdownloadsprovider.h"
#include "singlethreadeddbprovider.h"
#include "vlt5fixture.h"

// The previous version's database access and its table base, on real files.
class TstMigratorDb : public QObject
{
    Q_OBJECT
private slots:
    // The constructor already counts as one open, so a single open() makes the count 2. The first
    // close() returns false and leaves the connection usable; the second takes the count to zero,
    // returns true and removes the name from Qt's registry.
    void countedOpensCloseOnTheLast()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.sqlite"));
        SingleThreadedDBProvider provider(path, QStringLiteral("conn-a"));
        QVERIFY(provider.isOpen());
        QVERIFY(provider.isOwnerThread());
        QVERIFY(provider.open());
        QCOMPARE(provider.openCount(), 2);
        QVERIFY(!provider.close());
        QVERIFY(QSqlDatabase::contains(QStringLiteral("conn-a")));
        QVERIFY(provider.createQuery(QStringLiteral("SELECT 1")).exec());
        QVERIFY(provider.close());
        QVERIFY(!QSqlDatabase::contains(QStringLiteral("conn-a")));
        // Closing again still unregisters, and says so.
        QVERIFY(provider.close());
        QVERIFY(!provider.createQuery(QString()).isActive());
    }

    void sharedConnectionName()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("b.sqlite"));
        SingleThreadedDBProvider first(path, QStringLiteral("conn-b"));
        SingleThreadedDBProvider second(path, QStringLiteral("conn-b"));
        QVERIFY(second.isOpen());
        QVERIFY(second.isOwnerThread());
        // The count belongs to one provider, but the connection is found by name: first goes from
        // 1 to 0 and unregisters conn-b, which cuts off second although second never closed.
        QVERIFY(first.close());
        QVERIFY(!QSqlDatabase::contains(QStringLiteral("conn-b")));
        QVERIFY(!second.createQuery(QStringLiteral("SELECT 1")).exec());
    }

    void pathThatDoesNotOpen()
    {
        QTemporaryDir dir;
        // A directory cannot be opened as a SQLite database, which forces the failure.
        SingleThreadedDBProvider provider(dir.path(), QStringLiteral("conn-c"));
        QVERIFY(!provider.isOpen());
        QVERIFY(!provider.createQuery(QStringLiteral("SELECT 1")).exec());
        // Without a working driver there is no transaction to start.
        QVERIFY(provider.beginTransaction());
        QVERIFY(provider.commitTransaction());
    }

    void columnsAndAdditions()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("d.sqlite"));
        {
            Vlt5Fixture db(path);
            // An older batches table: the last two columns missing, one in other letter case.
            QVERIFY(db.exec(QStringLiteral("CREATE TABLE BatchDownloads (Id INTEGER PRIMARY KEY, Name TEXT, url TEXT, "
                                           "Folder TEXT, Comment TEXT, Extra TEXT)")));
            QVERIFY(db.insert(QStringLiteral("BatchDownloads"), {{QStringLiteral("Id"), 4}, {QStringLiteral("Name"), QStringLiteral("n")}}));
        }
        SingleThreadedDBProvider provider(path, QStringLiteral("conn-d"));
        BatchDownloadsProvider batches(&provider);
        // The constructor has already added the two missing columns. Names keep the letter case of
        // the file, hence url is there but Url is not.
        const auto columns = provider.tableColumns(QStringLiteral("BatchDownloads"));
        QVERIFY(columns.count(QStringLiteral("CreationDate")));
        QVERIFY(columns.count(QStringLiteral("MaxRunningDownloads")));
        QVERIFY(columns.count(QStringLiteral("Extra")));
        QVERIFY(!columns.count(QStringLiteral("Url")));
        // "Url" differs from "url" only in case: the addition fails, reading goes on.
        QVERIFY(!batches.addMissingColumns());
        const auto read = batches.batchDownloads();
        QCOMPARE(read.size(), 1);
        QCOMPARE(read.value(4).name, QStringLiteral("n"));
        QCOMPARE(read.value(4).maxRunningDownloads, 0);
        QVERIFY(provider.tableColumns(QStringLiteral("nosuchtable")).empty());

        // SQLite gives rows already present the default of an added column, so row 4 reads 7
        // without an update.
        QVERIFY(provider.addColumn(QStringLiteral("BatchDownloads"), QStringLiteral("Level"), QStringLiteral("INTEGER"), 7));
        QSqlQuery query = provider.createQuery(QStringLiteral("SELECT Level FROM BatchDownloads"));
        QVERIFY(query.exec() && query.next());
        QCOMPARE(query.value(0).toInt(), 7);
    }

    void missingTableCreatedWithDeclaredColumns()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("e.sqlite"));
        SingleThreadedDBProvider provider(path, QStringLiteral("conn-e"));
        BatchDownloadsProvider batches(&provider);
        // SQLite keeps the text of the CREATE TABLE statement in sqlite_master, so this comparison
        // fixes column order and types as well as names.
        QSqlQuery query = provider.createQuery(
            QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'BatchDownloads'"));
        QVERIFY(query.exec() && query.next());
        QCOMPARE(query.value(0).toString(),
                 QStringLiteral("CREATE TABLE BatchDownloads (Id INTEGER PRIMARY KEY, Name TEXT, Url TEXT, Folder TEXT, "
                                "Comment TEXT, CreationDate INTEGER, MaxRunningDownloads INTEGER)"));
        const AppDbSelectResult all = batches.selectAll();
        QVERIFY(all.ok);
        QVERIFY(batches.batchDownloads().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstMigratorDb)
#include "tst_migratordb.moc"
