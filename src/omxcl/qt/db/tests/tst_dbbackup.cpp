/*
 * Runs the backup manager, its copy maker and the vacuum manager on real SQLite files in a
 * temporary directory. A write to the misc table makes the manager arm a timer; once the database
 * has been quiet long enough by the test's own clock, the maker copies it to a ".newer" file,
 * which later moves on to ".older". A daily copy is staged, checked on another thread and then put
 * in place. Timers run in real time while the clock moves by advance() alone, so the tests let the
 * event loop turn after each step.
 */
#include <QtTest>
#include <QSettings>
#include <QUuid>
#include <future>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>
#include "dbtesthelpers.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/db/qtappmiscdatacachedsqltable.h"
#include "qt/db/qtsqldatabasebackupmaker.h"
#include "qt/db/qtsqldatabasebackupmanager.h"
#include "qt/db/qtsqldatabasebackupverify.h"
#include "qt/db/sqldatabasemanager.h"
#include "qt/db/sqldatabasevacuummgr.h"
#include "testfiles.h"

namespace {

// Accepts a copy that passes the integrity check and holds misc data, as the
// application's verifier does; or, trusting, every copy.
class TestVerify : public QtSqlDatabaseBackupVerify
{
public:
    explicit TestVerify(bool trusting = false) : m_trusting(trusting) {}
    bool verify(const QString& path) override
    {
        if (m_trusting)
            return true;
        // A new UUID for every check keeps its name apart from the other connections in the
        // process, which matters because checks can run beside the test's own database.
        SqlDatabaseManager copy(path, QUuid::createUuid().toString(), {});
        // checkIntegrity() gives true when something is wrong, so both halves of this condition
        // refuse the copy.
        if (!copy.openDatabase() || copy.checkIntegrity())
            return false;
        auto [q, ok] = copy.createQuery(QStringLiteral("SELECT COUNT(*) FROM miscData"));
        const bool rows = ok && q.exec() && q.next() && q.value(0).toInt() > 0;
        // Lets go of the statement before copy is destroyed, so that no query is left open on its
        // connection.
        q = QSqlQuery();
        return rows;
    }

private:
    bool m_trusting;
};

// Checks a copy only once the test opens its gate, notes the thread it ran
// on and the checks made, and refuses the one path it is given.
class GatedVerify : public TestVerify
{
public:
    explicit GatedVerify(const QString& refused) : m_refused(refused), m_opened(m_gate.get_future().share()) {}
    bool verify(const QString& path) override
    {
        // Blocks until open() is called. A shared_future can be waited on again, so checks made
        // after that pass straight through.
        m_opened.wait();
        m_thread = QThread::currentThread();
        // On Linux the nice value belongs to the thread, and PRIO_PROCESS with a thread id reads
        // that of the calling thread.
        m_niceness = ::getpriority(PRIO_PROCESS, pid_t(::gettid()));
        ++m_checks;
        // The refused path is turned down without being opened. An empty m_refused matches no real
        // path, so then the base class decides alone.
        return path != m_refused && TestVerify::verify(path);
    }
    // May be called once per object: a second set_value() on the same promise throws.
    void open() { m_gate.set_value(); }
    QThread* thread() const { return m_thread; }
    int checks() const { return m_checks; }
    int niceness() const { return m_niceness; }

private:
    QString m_refused;
    // Must stay declared before m_opened, whose initialiser takes the future from this promise.
    std::promise<void> m_gate;
    std::shared_future<void> m_opened;
    // This and the two values below are written on the checking thread and read by the test, hence
    // the atomics.
    std::atomic<QThread*> m_thread{nullptr};
    std::atomic<int> m_checks{0};
    std::atomic<int> m_niceness{0};
};

} // namespace

class TstDbBackup : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void tenWritesLeadToOneNewer();
    void writesOfAnotherThreadPostOneNotice();
    void copiesRotateToOlderAndDaily();
    void dailyCopyIsCheckedOnAnotherThread_data();
    void dailyCopyIsCheckedOnAnotherThread();
    void dailyCopyOfALargeFileIsWholeAndPrivate();
    void minimumIntervalArmsTheIntervalTimer();
    void disabledBackupsCopyNothingUntilEnabled();
    void damagedDatabaseIsRestoredFromOlder_data();
    void damagedDatabaseIsRestoredFromOlder();
    void vacuumRunsWhenDue();
    void vacuumCompactsOnlyAFileWithFreePages_data();
    void vacuumCompactsOnlyAFileWithFreePages();

private:
    void makeManager(int minInterval, qint64 lastBackupSecs = 0, bool trusting = false);
    void write(int n);
    // Moves the manager's clock without waiting; its timers still need real time and a running
    // event loop to fire.
    void advance(qint64 ms) { m_nowMs += ms; }
    // Looks the timer up by object name, so the names used in the tests must match those the
    // manager gives. An unknown name yields null.
    QTimer* timer(const char* name) const { return m_manager->findChild<QTimer*>(QLatin1String(name)); }

    QTemporaryDir m_dir;
    QString m_dbPath;
    QString m_backupDir;
    QSharedPointer<QSettings> m_ini;
    QSharedPointer<MultiThreadedSqlDatabaseManager> m_db;
    std::unique_ptr<QtAppMiscDataCachedSqlTable> m_misc;
    std::unique_ptr<QtSqlDatabaseBackupManager> m_manager;
    qint64 m_nowMs = 0;
};

void TstDbBackup::init()
{
    // One m_dir serves all tests, and init() runs before every data row too. The counter gives
    // each run its own directory and connection name.
    static int n = 0;
    const QString root = m_dir.filePath(QString::number(++n));
    m_dbPath = root + QStringLiteral("/db.sqlite");
    m_backupDir = root + QStringLiteral("/backup/db");
    m_ini = QSharedPointer<QSettings>::create(root + QStringLiteral("/settings.ini"), QSettings::IniFormat);
    m_db = QSharedPointer<MultiThreadedSqlDatabaseManager>::create(m_dbPath, QString::number(n));
    QVERIFY(m_db->openDatabase());
    m_misc = std::make_unique<QtAppMiscDataCachedSqlTable>(m_db);
    // A fixed start, so that elapsed times depend on advance() and not on when the test runs.
    m_nowMs = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
}

void TstDbBackup::cleanup()
{
    // The manager and the table were both given m_db, so they go first and the database last.
    m_manager.reset();
    m_misc.reset();
    m_db.reset();
}

// Stores the settings before the manager is built, so that it starts out with them, then speeds it
// up: checks come every 5 ms and a second of waiting takes 1 ms. The clock callback reads m_nowMs
// through this, so later advance() calls take effect at once.
void TstDbBackup::makeManager(int minInterval, qint64 lastBackupSecs, bool trusting)
{
    QtSqlDatabaseBackupManager::writeBackupMinInterval(m_ini.data(), minInterval);
    m_ini->setValue(QStringLiteral("automaticDbBackupLastTime"), lastBackupSecs);
    m_manager = std::make_unique<QtSqlDatabaseBackupManager>(m_ini, m_db, m_backupDir,
                                                             QSharedPointer<TestVerify>::create(trusting));
    QtSqlDatabaseBackupManager::Timing timing;
    timing.checkIntervalMs = 5;
    timing.msPerSecond = 1;
    timing.clockMs = [this] { return m_nowMs; };
    m_manager->setTiming(timing);
}

void TstDbBackup::write(int n)
{
    // A failing QVERIFY returns from this helper and not from the test that called it; the test is
    // marked as failed but runs on.
    QVERIFY(m_misc->write(QStringLiteral("counter"), n));
}

void TstDbBackup::tenWritesLeadToOneNewer()
{
    makeManager(60, 0);
    QtSqlDatabaseBackupMaker* maker = m_manager->maker();
    for (int i = 0; i < 10; ++i) {
        write(i);
        advance(500);
    }
    QTRY_VERIFY(timer("checkTimer")->isActive());
    // Real time passes here, about ten checks at 5 ms each, but the clock stands still. The
    // database therefore looks no quieter than before and must not be copied.
    QTest::qWait(50); // several checks while the database is not yet quiet
    QVERIFY(!QFileInfo::exists(maker->newerPath()));

    advance(7000);
    QTRY_VERIFY(QFileInfo::exists(maker->newerPath()));
    QTRY_VERIFY(!timer("checkTimer")->isActive());
    // Leaves time for an unwanted second copy, which would have moved the first to ".older".
    QTest::qWait(30);
    QVERIFY(!QFileInfo::exists(maker->olderPath()));
    // The setting holds whole seconds, taken from the manager's clock.
    QCOMPARE(m_ini->value("automaticDbBackupLastTime").toLongLong(), m_nowMs / 1000);
    QCOMPARE(readFile(maker->newerPath()), readFile(m_dbPath));
}

void TstDbBackup::writesOfAnotherThreadPostOneNotice()
{
    makeManager(0, 0);
    // Counts the queued calls that reach the manager's thread.
    struct MetaCallCounter : QObject
    {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::MetaCall)
                ++count;
            // False lets the event go on to the manager, which must still handle it.
            return false;
        }
    } counter;
    m_manager->installEventFilter(&counter);
    // An engine pass writing many rows while this thread is busy elsewhere.
    std::thread writer([this] {
        for (int i = 0; i < 2000; ++i)
            m_misc->write(QStringLiteral("counter"), i);
    });
    // This thread runs no event loop while it waits, so whatever the 2000 writes post is still
    // queued afterwards. Finding one call there shows that further changes are not posted while a
    // notice is pending.
    writer.join();
    QCoreApplication::sendPostedEvents(m_manager.get());
    QCOMPARE(counter.count, 1);
    QTRY_VERIFY(timer("checkTimer")->isActive());

    // Once handled, the next change is noticed again.
    std::thread([this] { m_misc->write(QStringLiteral("counter"), -1); }).join();
    QCoreApplication::sendPostedEvents(m_manager.get());
    QCOMPARE(counter.count, 2);
    advance(8000);
    QTRY_VERIFY(QFileInfo::exists(m_manager->maker()->newerPath()));
    // The counter is local and ends before the manager does.
    m_manager->removeEventFilter(&counter);
}

void TstDbBackup::copiesRotateToOlderAndDaily()
{
    makeManager(0);
    QtSqlDatabaseBackupMaker* maker = m_manager->maker();
    write(1);
    QTRY_VERIFY(timer("checkTimer")->isActive());
    advance(8000);
    QTRY_VERIFY(QFileInfo::exists(maker->newerPath()));
    const QByteArray first = readFile(maker->newerPath());

    // The second copy pushes the first one from ".newer" to ".older".
    write(2);
    QTRY_VERIFY(timer("checkTimer")->isActive());
    advance(8000);
    QTRY_VERIFY(QFileInfo::exists(maker->olderPath()));
    QTRY_VERIFY(!timer("checkTimer")->isActive());
    QCOMPARE(readFile(maker->olderPath()), first);
    const QByteArray second = readFile(maker->newerPath());
    QVERIFY(second != first);

    // The daily backup also rotates: the second copy moves to ".older" and ".newer" is gone until
    // the next change is copied.
    QVERIFY(m_manager->dailyBackupIfRequired());
    QVERIFY(!QFileInfo::exists(maker->newerPath()));
    QCOMPARE(readFile(maker->olderPath()), second);
    QCOMPARE(readFile(maker->dailyPath()), readFile(m_dbPath));
    // The daily copy is the most recent here, yet ".older" is the one reported.
    QCOMPARE(m_manager->maker()->latestBackupPath(), maker->olderPath());

    // 23 hours later the daily copy is not repeated; 25 hours later it is.
    QFile::remove(maker->dailyPath());
    advance(23 * 3600 * 1000LL);
    QVERIFY(m_manager->dailyBackupIfRequired());
    QVERIFY(!QFileInfo::exists(maker->dailyPath()));
    // 23 and 2 hours make 25 since the last daily copy, which is past a day.
    advance(2 * 3600 * 1000LL);
    QVERIFY(m_manager->dailyBackupIfRequired());
    QVERIFY(QFileInfo::exists(maker->dailyPath()));
}

void TstDbBackup::dailyCopyIsCheckedOnAnotherThread_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::newRow("a copy that passes its check") << true;
    QTest::newRow("a copy its check refuses") << false;
}

// The start goes on while the day's copy is checked; the copy is the file as
// it was before the writes that follow, and only a passed copy is dated.
void TstDbBackup::dailyCopyIsCheckedOnAnotherThread()
{
    QFETCH(bool, accepted);
    write(1);
    // The verifier must know the staged path before the manager exists, so a maker without a
    // verifier is built just to work it out.
    const QString staged = QtSqlDatabaseBackupMaker(m_backupDir, m_dbPath, {}).stagedDailyPath();
    const auto verify = QSharedPointer<GatedVerify>::create(accepted ? QString() : staged);
    // Built without makeManager(), so this manager keeps its own timing and clock.
    m_manager = std::make_unique<QtSqlDatabaseBackupManager>(m_ini, m_db, m_backupDir, verify);
    QtSqlDatabaseBackupMaker* maker = m_manager->maker();
    // Puts a ".newer" in place by hand, so that the daily run has one to check and rotate.
    QVERIFY(QFile::copy(m_dbPath, maker->newerPath()));
    const QByteArray newer = readFile(maker->newerPath());
    write(2);
    const QByteArray before = readFile(m_dbPath);

    // The gate is still shut. If this call waited for the check, the test would hang here, so
    // coming back at all is part of what is tested.
    QVERIFY(m_manager->startDailyBackupIfRequired());
    // The staged file is already complete when the call returns, which is why write(3) below
    // cannot leak into it.
    QCOMPARE(readFile(maker->stagedDailyPath()), before);
    QVERIFY(!QFileInfo::exists(maker->dailyPath()));
    write(3);
    QVERIFY(readFile(m_dbPath) != before);

    // Must come before waitForPending(), which would otherwise wait for a check that cannot go on.
    verify->open();
    maker->waitForPending();
    QVERIFY(verify->thread() && verify->thread() != QThread::currentThread());
    // Beside the start's own threads, the check takes what they leave.
    QCOMPARE(verify->niceness(), QtSqlDatabaseBackupMaker::CheckNiceness);
    QVERIFY(!QFileInfo::exists(maker->stagedDailyPath()));
    QCOMPARE(readFile(maker->olderPath()), newer);
    // The outcome reaches the manager as a posted event, so the time of the daily copy is looked
    // for after this delivery.
    QCoreApplication::sendPostedEvents(m_manager.get());
    if (accepted) {
        QCOMPARE(readFile(maker->dailyPath()), before);
        QVERIFY(m_ini->contains(QStringLiteral("dailyDbBackupLastTime")));
        QCOMPARE(maker->latestBackupPath(), maker->olderPath());
    } else {
        QVERIFY(!QFileInfo::exists(maker->dailyPath()));
        QVERIFY(!m_ini->contains(QStringLiteral("dailyDbBackupLastTime")));
    }
    QCOMPARE(verify->checks(), 2); // the earlier ".newer" and the day's copy

    // A dated copy is not made again that day; a refused one is tried again.
    QVERIFY(m_manager->startDailyBackupIfRequired());
    maker->waitForPending();
    // A refused copy costs one more check, of the new staged file: 2 + 1 = 3. By now ".newer" has
    // moved on and is not checked again.
    QCOMPARE(verify->checks(), accepted ? 2 : 3);
    QVERIFY(!QFileInfo::exists(maker->stagedDailyPath()));
}

// The day's copy is sent a chunk at a time: a file of several chunks and a
// part comes out whole, and the user's alone even where the umask and the
// database's own mode would let others read it.
void TstDbBackup::dailyCopyOfALargeFileIsWholeAndPrivate()
{
    const QString source = QFileInfo(m_dbPath).absolutePath() + QStringLiteral("/large.bin");
    // Two full chunks and 4093 bytes, so the last read comes up short.
    QByteArray bytes(2 * QtSqlDatabaseBackupMaker::CopyChunkBytes + 4093, Qt::Uninitialized);
    // Neighbouring bytes differ, so data shifted by one byte would show. For i = 1, 7919 >> 3 is
    // 989, of which the low eight bits, 221, are kept.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7919) >> 3);
    {
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    QVERIFY(QFile::setPermissions(source, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    // The umask holds for the whole process, the worker thread included. With 022 and a source
    // readable by everyone, neither would take the read bits away, so the maker has to do it.
    const mode_t umaskBefore = ::umask(022);
    QtSqlDatabaseBackupMaker maker(m_backupDir, source, QSharedPointer<TestVerify>::create(true));
    // A staged copy left by an ended run is made again, not appended to.
    {
        QFile stale(maker.stagedDailyPath());
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("stale");
    }
    // Starts at -1 to tell a callback that never ran from one that reported failure, which gives
    // 0.
    std::atomic<int> made{-1};
    const bool started = maker.startDailyBackup([&made](bool ok) { made = ok; });
    maker.waitForPending();
    ::umask(umaskBefore);
    QVERIFY(started);
    QCOMPARE(made.load(), 1);
    QVERIFY(!QFileInfo::exists(maker.stagedDailyPath()));
    QCOMPARE(readFile(maker.dailyPath()), bytes);
    // Masks out the owner's bits and looks at those of group and others, none of which may be set.
    QCOMPARE(QFileInfo(maker.dailyPath()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup
                                                          | QFile::WriteOther),
             QFile::Permissions());
}

void TstDbBackup::minimumIntervalArmsTheIntervalTimer()
{
    // The last backup was 3600 s ago and the interval is 10800 s, so 7200 s remain.
    makeManager(10800, m_nowMs / 1000 - 3600);
    write(1);
    QTRY_VERIFY(timer("intervalTimer")->isActive());
    QCOMPARE(timer("intervalTimer")->interval(), 7200); // seconds, at 1 ms a second here
    QVERIFY(!timer("checkTimer")->isActive());

    // It ends while the database is still busy: the check timer takes over.
    advance(7200 * 1000LL);
    // A fresh write at the new time keeps the database from looking quiet when the interval ends.
    write(2);
    // Fires on the next turn of the event loop instead of after 7200 ms of real time.
    timer("intervalTimer")->start(0);
    QTRY_VERIFY(timer("checkTimer")->isActive());
    QVERIFY(!QFileInfo::exists(m_manager->maker()->newerPath()));
    advance(8000);
    QTRY_VERIFY(QFileInfo::exists(m_manager->maker()->newerPath()));
}

void TstDbBackup::disabledBackupsCopyNothingUntilEnabled()
{
    // An interval of -1 turns backups off.
    makeManager(-1);
    write(1);
    advance(60000);
    // Long enough for several 5 ms checks, had a timer been armed.
    QTest::qWait(30);
    QVERIFY(!timer("checkTimer")->isActive());
    QVERIFY(!timer("intervalTimer")->isActive());
    QVERIFY(m_manager->dailyBackupIfRequired());
    QVERIFY(!m_manager->hasBackup());

    m_manager->setBackupMinInterval(0);
    QCOMPARE(m_ini->value("databaseBackupMinInterval").toInt(), 0);
    // The timer runs without another write: the change made while backups were off still counts as
    // not backed up.
    QVERIFY(timer("checkTimer")->isActive());
    advance(8000);
    QTRY_VERIFY(QFileInfo::exists(m_manager->maker()->newerPath()));
}

void TstDbBackup::damagedDatabaseIsRestoredFromOlder_data()
{
    QTest::addColumn<bool>("trustingVerifier");
    // A verifier that checks copies drops the damaged ".newer" on first use;
    // one that trusts them leaves it to the restore loop to try and drop it.
    QTest::newRow("checking verifier") << false;
    QTest::newRow("trusting verifier") << true;
}

void TstDbBackup::damagedDatabaseIsRestoredFromOlder()
{
    QFETCH(bool, trustingVerifier);
    write(42);
    {
        // Makes the two copies directly, with no manager or waiting involved. The second backup()
        // moves the first to ".older".
        QtSqlDatabaseBackupMaker maker(m_backupDir, m_dbPath, QSharedPointer<TestVerify>::create());
        QVERIFY(maker.backup());
        QVERIFY(maker.backup()); // now ".older" and ".newer"
    }
    // The table goes before the database it works on is closed, so that nothing uses the file
    // while it is overwritten.
    m_misc.reset();
    m_db->closeDatabase();

    // 8 bytes repeated 1000 times: 8000 bytes, enough to wipe out the header SQLite needs to
    // recognise a database.
    const QByteArray garbage = QByteArray("damaged ").repeated(1000);
    QVERIFY(overwriteFile(m_dbPath, 0, garbage));
    QVERIFY(overwriteFile(m_backupDir + "/db.sqlite.newer", 0, garbage));
    // SQLite may apply a leftover journal or write-ahead log when it opens a database. Left beside
    // the restored file, these could damage it again, so the restore has to remove them.
    const QStringList sideFiles{m_dbPath + "-journal", m_dbPath + "-wal", m_dbPath + "-shm"};
    for (const QString& side : sideFiles)
        QVERIFY(overwriteFile(side, 0, garbage));

    makeManager(10800, 0, trustingVerifier);
    QVERIFY(!m_manager->isDatabaseIntact());
    QVERIFY(m_manager->hasBackup());
    QVERIFY(m_manager->restoreFromBackup());

    // The damaged copy is dropped while the one that was restored from is kept for another time.
    QVERIFY(!QFileInfo::exists(m_backupDir + "/db.sqlite.newer"));
    QVERIFY(QFileInfo::exists(m_backupDir + "/db.sqlite.older"));
    for (const QString& side : sideFiles)
        QVERIFY2(!QFileInfo::exists(side), qPrintable(side));
    QVERIFY(m_manager->isDatabaseIntact());
    // Reads through a new table object, so 42 comes from the restored file and not from a cache
    // filled earlier.
    QCOMPARE(QtAppMiscDataSqlTable(m_db).read("counter").toInt(), 42);
}

void TstDbBackup::vacuumRunsWhenDue()
{
    auto misc = QSharedPointer<QtAppMiscDataCachedSqlTable>::create(m_db);
    QSignalSpy changed(m_db.data(), &AbstractSqlDatabaseManager::databaseChanged);
    {
        // The object lives for this one line, so all its work is done by the time the block ends.
        SqlDatabaseVacuumMgr vacuum(m_db, misc);
    }
    const QDateTime first = misc->read("dbVacuumLastTime").toDateTime();
    QVERIFY(first.isValid());
    QCOMPARE(changed.size(), 1); // only the time it wrote, not the VACUUM itself

    // Six days is less than the week between runs, so the stored time must stay exactly as it is;
    // eight days, further down, is more.
    const QDateTime sixDaysAgo = QDateTime::currentDateTime().addDays(-6);
    QVERIFY(misc->write("dbVacuumLastTime", sixDaysAgo));
    {
        SqlDatabaseVacuumMgr vacuum(m_db, misc);
    }
    QCOMPARE(misc->read("dbVacuumLastTime").toDateTime(), sixDaysAgo);

    QVERIFY(misc->write("dbVacuumLastTime", QDateTime::currentDateTime().addDays(-8)));
    {
        SqlDatabaseVacuumMgr vacuum(m_db, misc);
    }
    QVERIFY(misc->read("dbVacuumLastTime").toDateTime() > sixDaysAgo);
}

void TstDbBackup::vacuumCompactsOnlyAFileWithFreePages_data()
{
    QTest::addColumn<int>("deletedOfTen");
    QTest::addColumn<bool>("compacted");
    // 0, 40 and 200 of the 400 rows are deleted. A tenth is too little to be worth a rewrite of
    // the file, half is enough.
    QTest::newRow("no free pages") << 0 << false;
    QTest::newRow("a few free pages") << 1 << false;
    QTest::newRow("half of the pages free") << 5 << true;
}

void TstDbBackup::vacuumCompactsOnlyAFileWithFreePages()
{
    QFETCH(int, deletedOfTen);
    QFETCH(bool, compacted);
    const auto pragma = [this](const char* name) {
        auto [q, ok] = m_db->createQuery(QStringLiteral("PRAGMA %1").arg(QLatin1String(name)));
        return ok && q.exec() && q.next() ? q.value(0).toLongLong() : -1;
    };
    {
        // Each query sits in its own block and ends there, since SQLite refuses to VACUUM while a
        // statement is in progress.
        auto [q, ok] = m_db->createQuery(QStringLiteral("CREATE TABLE filler (id INTEGER PRIMARY KEY, data BLOB)"));
        QVERIFY(ok && q.exec());
    }
    // With pages of 4096 bytes, a 3000-byte row nearly fills one, so deleting a row frees about a
    // page.
    const QByteArray blob(3000, 'x');
    for (int i = 0; i < 400; ++i) {
        auto [q, ok] = m_db->createQuery(QStringLiteral("INSERT INTO filler (data) VALUES (?)"));
        q.addBindValue(blob);
        QVERIFY(ok && q.exec());
    }
    if (deletedOfTen > 0) {
        // Ids start at 1. A value of 1 removes 10, 20, 30 and so on; a value of 5 removes those
        // ending in 0 to 4.
        auto [q, ok] = m_db->createQuery(QStringLiteral("DELETE FROM filler WHERE id % 10 < %1").arg(deletedOfTen));
        QVERIFY(ok && q.exec());
    }
    const qint64 pagesBefore = pragma("page_count");
    QCOMPARE(pragma("freelist_count") > 0, deletedOfTen > 0);

    auto misc = QSharedPointer<QtAppMiscDataCachedSqlTable>::create(m_db);
    {
        SqlDatabaseVacuumMgr vacuum(m_db, misc);
    }
    // Checked either way, so the next look is a week away.
    QVERIFY(misc->read("dbVacuumLastTime").toDateTime().isValid());
    // With one row in ten deleted, both sides are false: the free pages are still there.
    QCOMPARE(pragma("freelist_count") == 0, compacted || deletedOfTen == 0);
    QCOMPARE(pragma("page_count") < pagesBefore, compacted);
}

QTEST_GUILESS_MAIN(TstDbBackup)
#include "tst_dbbackup.moc"
