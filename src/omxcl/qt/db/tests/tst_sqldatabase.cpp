/*
 * Runs the connection managers against real SQLite files in one temporary directory, each test
 * with its own file names. It covers who may hold a connection name, how threads get and lose
 * their own connections, how the rollback journal is left after a commit, and what the integrity
 * check reports. The two helpers work through AbstractSqlDatabaseManager, so the same filling and
 * counting code serves the single-connection and the per-thread manager. Connection names are
 * global to the process, so a test that reuses a name depends on the earlier holder having been
 * closed.
 */
#include <QtTest>
#include <QSqlError>
#include <QFileInfo>
#include <QThread>
#include "dbtesthelpers.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/db/sqldatabasemanager.h"

namespace {

// A table of 200 rows of 200 bytes, several pages long.
void fillPages(AbstractSqlDatabaseManager& db)
{
    // The INTEGER PRIMARY KEY is SQLite's row id, so the inserts below, which leave it out, get 1
    // to 200 in order. The journal test relies on this when it deletes "a <= 100" and expects 100
    // rows to remain.
    auto [create, ok] = db.createQuery(QStringLiteral("CREATE TABLE t (a INTEGER PRIMARY KEY, b TEXT)"));
    QVERIFY(ok && create.exec());
    // One transaction around the loop makes one commit of the 200 inserts instead of 200 commits.
    QVERIFY(db.database().transaction());
    for (int i = 0; i < 200; ++i) {
        auto [insert, prepared] = db.createQuery(QStringLiteral("INSERT INTO t (b) VALUES (:b)"));
        insert.bindValue(QStringLiteral(":b"), QString(200, QLatin1Char('x')));
        QVERIFY(prepared && insert.exec());
    }
    QVERIFY(db.database().commit());
}

// Gives -1 when any step fails; a count cannot be negative, so the caller's comparison then fails.
int countRows(AbstractSqlDatabaseManager& db)
{
    auto [q, ok] = db.createQuery(QStringLiteral("SELECT COUNT(*) FROM t"));
    if (!ok || !q.exec() || !q.next())
        return -1;
    return q.value(0).toInt();
}

} // namespace

class TstSqlDatabase : public QObject
{
    Q_OBJECT
private slots:
    void namedConnectionIsNeverShared();
    void emptyNameUsesDefaultConnectionAndMakesFolder();
    void threadsWriteAtOnceOnTheirOwnConnections();
    void commitsEmptyTheJournalInPlace();
    void finishedThreadsConnectionIsClosed();
    void connectionIsCreatedOpenOnlyForQueries();
    void successorOpensWhilePredecessorsConnectionLives();
    void integrityCheck_data();
    void integrityCheck();

private:
    QTemporaryDir m_dir;
};

void TstSqlDatabase::namedConnectionIsNeverShared()
{
    const QString path = m_dir.filePath(QStringLiteral("named.sqlite"));
    SqlDatabaseManager first(path, QStringLiteral("c1"), {});
    QVERIFY(first.openDatabase());
    QVERIFY(first.openDatabase()); // already open: changes nothing
    // Making a second manager with a taken name is allowed; it is opening it that fails.
    SqlDatabaseManager second(path, QStringLiteral("c1"), {});
    QVERIFY(!second.openDatabase());
    QVERIFY(!second.isOpen());
    // The refused open must leave the first connection working. QSqlDatabase::addDatabase() with a
    // name in use would replace the existing connection, so this query shows that it was not
    // replaced.
    auto [q, ok] = first.createQuery(QStringLiteral("CREATE TABLE x (a)"));
    QVERIFY(ok && q.exec());
    first.closeDatabase();
    // Closing has to take the name out of Qt's list, which is what lets the manager refused above
    // open now.
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("c1")));
    QVERIFY(second.openDatabase());
}

void TstSqlDatabase::emptyNameUsesDefaultConnectionAndMakesFolder()
{
    const QString path = m_dir.filePath(QStringLiteral("a/b/default.sqlite"));
    // SQLite creates a missing database file but not missing folders, so opening has to make "a/b"
    // first. The empty name has to end up as Qt's default connection name.
    SqlDatabaseManager db(path, QString(), {});
    QVERIFY(db.openDatabase());
    QVERIFY(QFileInfo::exists(m_dir.filePath(QStringLiteral("a/b"))));
    QVERIFY(QSqlDatabase::contains(QString::fromLatin1(QSqlDatabase::defaultConnection)));
    db.closeDatabase();
    QVERIFY(!QSqlDatabase::contains(QString::fromLatin1(QSqlDatabase::defaultConnection)));
}

void TstSqlDatabase::threadsWriteAtOnceOnTheirOwnConnections()
{
    auto db = QSharedPointer<MultiThreadedSqlDatabaseManager>::create(m_dir.filePath(QStringLiteral("mt.sqlite")),
                                                                      QStringLiteral("mt"));
    {
        // The block destroys this query before the threads start and leaves the names q and ok
        // free for the count at the end.
        auto [q, ok] = db->createQuery(QStringLiteral("CREATE TABLE t (thread INTEGER, n INTEGER)"));
        QVERIFY(ok && q.exec());
    }
    const QString mainName = db->connectionForCurrentThread(false)->effectiveConnectionName();

    constexpr int rowsPerThread = 200;
    // Each thread writes its own element and the main thread reads them after wait(), so the lists
    // need no lock. The failure counter is shared by both threads and therefore atomic.
    QStringList names[2];
    std::atomic<int> failures{0};
    QList<QThread*> threads;
    for (int t = 0; t < 2; ++t) {
        // t is captured by value because the loop changes it; the rest may be captured by
        // reference because the function waits for the threads before those locals go.
        threads << QThread::create([&, t] {
            names[t] << db->connectionForCurrentThread(true)->effectiveConnectionName();
            // No disk syncs: the test is about concurrency, not durability.
            if (auto [sync, ok] = db->createQuery(QStringLiteral("PRAGMA synchronous=OFF")); !ok || !sync.exec())
                ++failures;
            for (int n = 0; n < rowsPerThread; ++n) {
                // Taken for each row rather than around the loop, so the two threads can
                // alternate. It is declared before the query, so the query is destroyed first and
                // the lock is released after it.
                SqlDatabaseWriteLocker locker(db.data());
                auto [q, ok] = db->createQuery(QStringLiteral("INSERT INTO t VALUES (:t, :n)"));
                q.bindValue(QStringLiteral(":t"), t);
                q.bindValue(QStringLiteral(":n"), n);
                if (!ok || !q.exec())
                    ++failures;
            }
        });
    }
    // Starting waits until both threads exist, so that their loops can overlap.
    for (QThread* th : threads)
        th->start();
    for (QThread* th : threads) {
        QVERIFY(th->wait(20000));
        delete th;
    }
    QCOMPARE(failures.load(), 0);
    QVERIFY(names[0].first() != names[1].first());
    QVERIFY(names[0].first() != mainName);
    auto [q, ok] = db->createQuery(QStringLiteral("SELECT thread, COUNT(*) FROM t GROUP BY thread"));
    QVERIFY(ok && q.exec());
    int groups = 0;
    while (q.next()) {
        // A lost or doubled insert shows here: each of the two groups must hold exactly 200 rows.
        QCOMPARE(q.value(1).toInt(), rowsPerThread);
        ++groups;
    }
    QCOMPARE(groups, 2);
}

// Each connection, on any thread, keeps its rollback journal as one file
// emptied at each commit: none made and removed per transaction, none left
// with content after it.
void TstSqlDatabase::commitsEmptyTheJournalInPlace()
{
    const QString path = m_dir.filePath(QStringLiteral("journal.sqlite"));
    auto db = QSharedPointer<MultiThreadedSqlDatabaseManager>::create(path, QStringLiteral("journal"));
    fillPages(*db);
    // SQLite names the rollback journal after the database file with "-journal" added. A file that
    // exists with size 0 after a commit tells truncating apart from deleting it (no file) and from
    // persisting it (content stays).
    const QFileInfo journal(path + QStringLiteral("-journal"));
    QVERIFY(journal.exists());
    QCOMPARE(journal.size(), 0);
    // Carries both results out of the thread: a failed delete appends to the text, so the one
    // comparison with "truncate" covers the mode and the delete.
    QString otherThreadsMode;
    QThread* other = QThread::create([&] {
        auto [mode, ok] = db->createQuery(QStringLiteral("PRAGMA journal_mode"));
        if (ok && mode.exec() && mode.next())
            otherThreadsMode = mode.value(0).toString();
        auto [remove, removable] = db->createQuery(QStringLiteral("DELETE FROM t WHERE a <= 100"));
        if (!removable || !remove.exec())
            otherThreadsMode += QStringLiteral(" (delete failed)");
    });
    other->start();
    QVERIFY(other->wait(20000));
    delete other;
    QCOMPARE(otherThreadsMode, QStringLiteral("truncate"));
    // QFileInfo caches what it has read, so a new object is needed to see the size after the other
    // thread's commit.
    QCOMPARE(QFileInfo(journal.filePath()).size(), 0);
    QCOMPARE(countRows(*db), 100);
}

void TstSqlDatabase::finishedThreadsConnectionIsClosed()
{
    MultiThreadedSqlDatabaseManager db(m_dir.filePath(QStringLiteral("fin.sqlite")), QStringLiteral("fin"));
    QVERIFY(db.openDatabase());
    QString threadConnection;
    // A QPointer turns null when its object is destroyed and does not keep it alive, so it can
    // show that the thread's manager is gone.
    QPointer<SqlDatabaseManager> threadDb;
    bool threadWasOpen = false;
    QThread* th = QThread::create([&] {
        auto conn = db.connectionForCurrentThread(true);
        threadConnection = conn->effectiveConnectionName();
        threadDb = conn.data();
        threadWasOpen = conn->isOpen();
    });
    th->start();
    QVERIFY(th->wait(5000));
    delete th;
    QVERIFY(threadWasOpen);
    // db is still alive here, so it is the end of the thread, not of the manager, that closed the
    // connection and removed its name.
    QVERIFY(threadDb.isNull());
    QVERIFY(!QSqlDatabase::contains(threadConnection));
    // The main thread's connection goes on working.
    auto [q, ok] = db.createQuery(QStringLiteral("CREATE TABLE still (a)"));
    QVERIFY(ok && q.exec());
}

void TstSqlDatabase::connectionIsCreatedOpenOnlyForQueries()
{
    MultiThreadedSqlDatabaseManager asked(m_dir.filePath(QStringLiteral("lazy.sqlite")), QStringLiteral("asked"));
    QVERIFY(!asked.isOpen()); // creates the connection, unopened
    QVERIFY(!asked.connectionForCurrentThread(false)->isOpen());
    QVERIFY(asked.openDatabase());

    MultiThreadedSqlDatabaseManager queried(m_dir.filePath(QStringLiteral("lazy.sqlite")), QStringLiteral("queried"));
    // No openDatabase() comes before this: asking for a query opens the connection by itself.
    QVERIFY(queried.createQuery(QStringLiteral("SELECT 1")).second);
    QVERIFY(queried.isOpen());
}

// A second manager over the same base name in the same thread (an engine
// made again in one process) opens while the first one's connection is
// still about, as it is while its deletion waits for an event loop.
void TstSqlDatabase::successorOpensWhilePredecessorsConnectionLives()
{
    const QString path = m_dir.filePath(QStringLiteral("again.sqlite"));
    MultiThreadedSqlDatabaseManager first(path, QString());
    QVERIFY(first.openDatabase());
    MultiThreadedSqlDatabaseManager second(path, QString());
    QVERIFY(second.openDatabase());
    auto [q, ok] = second.createQuery(QStringLiteral("CREATE TABLE again (a)"));
    QVERIFY(ok && q.exec());
    // The first manager still runs queries and sees the table made through the second, so the
    // second's opening did not take its connection away.
    QVERIFY(first.createQuery(QStringLiteral("SELECT count(*) FROM again")).first.exec());
}

void TstSqlDatabase::integrityCheck_data()
{
    QTest::addColumn<QByteArray>("damage"); // written at offset 3*4096+8 (a leaf page's cell pointers)
    QTest::addColumn<bool>("replaceWholeFile");
    QTest::addColumn<bool>("damaged");
    // Message beginnings that must appear in the log; an empty list means that no corruption may
    // be reported.
    QTest::addColumn<QStringList>("logged");
    QTest::newRow("healthy") << QByteArray() << false << false << QStringList();
    QTest::newRow("damaged pages") << QByteArray::fromHex("00000009") << false << true
                                   << QStringList{QStringLiteral("ERROR #3: "), QStringLiteral("ERROR #4: ")};
    QTest::newRow("not a database") << QByteArray("this is a text file, not a database\n").repeated(200) << true
                                    << true << QStringList{QStringLiteral("ERROR #1: ")};
}

void TstSqlDatabase::integrityCheck()
{
    QFETCH(QByteArray, damage);
    QFETCH(bool, replaceWholeFile);
    QFETCH(bool, damaged);
    QFETCH(QStringList, logged);

    TestLogCapture log;
    // The row's tag goes into the file name, so each row has its own file: "damaged pages" gives
    // check_damaged_pages.sqlite.
    const QString path = m_dir.filePath(QStringLiteral("check_%1.sqlite").arg(QTest::currentDataTag()).replace(' ', '_'));
    {
        // The block ends this manager before the file is altered, so the check below reads the
        // changed bytes through a new connection.
        SqlDatabaseManager db(path, QStringLiteral("fill"), {});
        QVERIFY(db.openDatabase());
        fillPages(db);
        QCOMPARE(countRows(db), 200);
    }
    if (replaceWholeFile) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(damage);
    } else if (!damage.isEmpty()) {
        // With 4096-byte pages this is the fourth page, past the 8-byte header of a leaf. The 200
        // rows of 200 bytes take about 40000 bytes, so the file is long enough to have that page.
        QVERIFY(overwriteFile(path, 3 * 4096 + 8, damage));
    }

    SqlDatabaseManager db(path, QStringLiteral("check"), {});
    // Opening succeeds even for the file that is plain text; the damage is found by
    // checkIntegrity(), which returns true when there is some.
    QVERIFY(db.openDatabase());
    QCOMPARE(db.checkIntegrity(), damaged);
    const QString text = log.text();
    for (const QString& part : logged)
        QVERIFY2(text.contains(QStringLiteral("[AbstractSqlDatabaseManager]: WARNING: DB is corrupted. ") + part),
                 qPrintable(text));
    if (logged.isEmpty())
        QVERIFY2(!text.contains(QStringLiteral("corrupted")), qPrintable(text));
}

QTEST_GUILESS_MAIN(TstSqlDatabase)
#include "tst_sqldatabase.moc"
