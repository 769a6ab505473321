/*
 * Checks the locks that reserve a download for a stated reason, both those held in memory and
 * those also stored in an SQLite table. The persistent manager works on top of a run-time one,
 * restores stored locks when it is built, and releases the ones nobody confirms before its timer
 * ends. A separate updater copies lock reasons into the run-time records. Restarts are acted out
 * by building new managers on the same database file, in one test after a helper process was
 * killed.
 */
#include "abstractdownloadslocksruntimeinfosupdater.h"
#include "processsignal.h"
#include "downloadslocksmanager.h"
#include "downloadslocksmanagercontract.h"
#include "downloadspersistentlocksinsqlmanager.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "testlogcapture.h"

#include <QProcess>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csignal>

namespace {
using LockIds = QList<qint64>;

// The managers promise no order of ids, so lists are sorted before they are compared.
LockIds sortedLockIds(LockIds ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

// A database file of the engine's kind, opened afresh by each manager.
struct LocksDatabase
{
    QTemporaryDir dir;
    // Gives each connection its own name, lockstest1, lockstest2 and so on, because Qt replaces a
    // connection when its name is used again.
    int opened = 0;

    QString path() const { return dir.filePath("db.sqlite"); }
    QSharedPointer<MultiThreadedSqlDatabaseManager> open()
    {
        auto db = QSharedPointer<MultiThreadedSqlDatabaseManager>::create(path(),
                                                                         QString("lockstest%1").arg(++opened));
        db->openDatabase();
        return db;
    }
    // lockId -> "downloadId reason" of every stored row.
    QMap<qint64, QString> rows()
    {
        // Reads over a connection of its own, so the result shows what reached the database and
        // not what a manager holds in memory.
        auto db = open();
        auto [q, ok] = db->createQuery("SELECT lockId, downloadId, reason FROM downloadsLocks");
        QMap<qint64, QString> result;
        if (ok && q.exec()) {
            while (q.next())
                result.insert(q.value(0).toLongLong(), q.value(1).toString() + " " + q.value(2).toString());
        }
        return result;
    }
    bool exec(const QString& text)
    {
        auto db = open();
        auto [q, ok] = db->createQuery(text);
        return ok && q.exec();
    }
};

// Stands for one start of the program: a fresh run-time manager with the persistent one over it,
// which takes in the stored rows.
struct PersistentLocks
{
    // Declared first because the persistent manager is constructed from it.
    QSharedPointer<DownloadsLocksManager> runTime = QSharedPointer<DownloadsLocksManager>::create();
    QSharedPointer<DownloadsPersistentLocksInSqlManager> locks;

    explicit PersistentLocks(LocksDatabase& database)
        : locks(QSharedPointer<DownloadsPersistentLocksInSqlManager>::create(runTime, database.open()))
    {
    }
    // Ends the 45 second window without waiting for it: after checking that the one-shot timer is
    // running, it calls the timer's handler by name.
    void endConfirmationWindow()
    {
        QCOMPARE(locks->confirmationTimer().interval(), 45000);
        QVERIFY(locks->confirmationTimer().isSingleShot() && locks->confirmationTimer().isActive());
        QVERIFY(QMetaObject::invokeMethod(locks.data(), "removeNonConfirmedLocks"));
    }
};
} // namespace

class TestDownloadLocks : public QObject
{
    Q_OBJECT
private slots:
    void bothManagersKeepTheContract()
    {
        QCOMPARE(checkDownloadsLocksManagerContract([] { return std::make_unique<DownloadsLocksManager>(); },
                                                    DownloadsLocksManagerKind::RunTime),
                 QString());
        LocksDatabase database;
        int made = 0;
        QCOMPARE(checkDownloadsLocksManagerContract(
                     [&] {
                         // Each check starts on an empty table of its own.
                         database.exec(QString("DELETE FROM downloadsLocks"));
                         ++made;
                         return std::make_unique<DownloadsPersistentLocksInSqlManager>(
                             QSharedPointer<DownloadsLocksManager>::create(), database.open());
                     },
                     DownloadsLocksManagerKind::Persistent),
                 QString());
        // The checker asked for a new manager three times, so the table was emptied before each of
        // its checks.
        QCOMPARE(made, 3);
    }

    void runTimeLocksByExactReason()
    {
        DownloadsLocksManager m;
        QSignalSpy changes(&m, &AbstractDownloadsLocksManager::lockChanged);
        QCOMPARE(m.lock(1, "moveFiles", false), 1);
        QVERIFY(m.unlock(1, 1));
        QCOMPARE(m.lock(2, "moveFiles", false), 2); // ids are never reused
        QCOMPARE(m.lock(3, "renameFiles", false), 3);
        // A download holds one lock at a time, so a second reason is refused with -1.
        QCOMPARE(m.lock(2, "other", false), -1);
        QCOMPARE(m.lockReason(2), QString("moveFiles"));
        // Reasons are compared with case.
        QVERIFY(m.checkLock(2, 2, "moveFiles") && !m.checkLock(2, 2, "MoveFiles"));
        QCOMPARE(m.lockedIds("moveFiles"), LockIds{2});
        QCOMPARE(sortedLockIds(m.lockedIds()), (LockIds{2, 3}));
        // Three locks granted and one released; the refused attempt sends no signal.
        QCOMPARE(changes.size(), 4);
    }

    void reasonsMirroredIntoRunTimeRecords()
    {
        auto locks = QSharedPointer<DownloadsLocksManager>::create();
        auto runTime = QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
        locks->lock(4, "", false);
        locks->lock(5, "moveFiles", false);
        // Locks 4 and 5 were taken earlier, so the updater has to pick them up in its constructor.
        // An empty reason is shown as "unknown", which keeps the record distinguishable from an
        // unlocked one.
        AbstractDownloadsLocksRunTimeInfosUpdater updater(locks, runTime);
        QCOMPARE(runTime->info(4).lockReason, QString("unknown"));
        QCOMPARE(runTime->info(5).lockReason, QString("moveFiles"));
        const qint64 lockId = locks->lock(6, "hash", false);
        QCOMPARE(runTime->info(6).lockReason, QString("hash"));
        // Attached after the lock was taken, so it sees the single change made by the unlock.
        QSignalSpy changed(runTime.data(), &AbstractDownloadsRunTimeInfosKeeper::changed);
        QVERIFY(locks->unlock(6, lockId));
        QVERIFY(runTime->info(6).lockReason.isEmpty());
        QCOMPARE(changed.size(), 1);
    }

    void persistentLocksOutliveAKilledProcess()
    {
        LocksDatabase database;
        QProcess taker;
        taker.start(QCoreApplication::applicationDirPath() + "/lockstakerhelper", {database.path()});
        QVERIFY(taker.waitForStarted());
        QVERIFY(taker.waitForReadyRead(10000));
        // The helper reports when its locks are taken. Killing it sooner could leave fewer rows
        // than expected below.
        QCOMPARE(taker.readLine().trimmed(), QByteArray("ready"));
        // SIGKILL cannot be caught, so nothing is written or tidied up on the way out. What
        // remains was stored while the locks were being taken and released.
        signalChild(taker, SIGKILL);
        QVERIFY(taker.waitForFinished(5000));
        QCOMPARE(taker.exitStatus(), QProcess::CrashExit);

        // Only the persistent locks that were not released have rows.
        QCOMPARE(database.rows().keys(), (LockIds{1, 2, 5, 7}));

        PersistentLocks next(database);
        QSignalSpy changes(next.locks.data(), &AbstractDownloadsLocksManager::lockChanged);
        // Stored locks 1, 2, 5 and 7 belong to downloads 101, 102, 105 and 107.
        QCOMPARE(sortedLockIds(next.locks->lockedIds()), (LockIds{101, 102, 105, 107}));
        QCOMPARE(next.locks->lockReason(101), QString("moveFiles"));
        QCOMPARE(next.locks->lockReason(107), QString("hash"));
        QVERIFY(next.locks->lockReason(105).isEmpty()); // restored as stored
        QVERIFY(next.locks->checkLock(101, 1, "moveFiles") && next.locks->checkLock(107, 7, "hash"));
        QVERIFY(!next.locks->checkLock(101, 1, "renameFiles") && !next.locks->checkLock(103, 3, "temporary"));

        auto runTime = QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
        AbstractDownloadsLocksRunTimeInfosUpdater updater(next.locks, runTime);
        // The manager keeps the empty reason as it was stored; the replacement text appears only
        // in the run-time record.
        QCOMPARE(runTime->info(105).lockReason, QString("unknown"));

        // Numbering goes on after the highest restored lock, 7, so a new id cannot match a stored
        // one.
        QCOMPARE(next.locks->lock(108, "moveFiles", false), 8);
        QCOMPARE(changes.size(), 1);
        // Cleared so that from here on the spy holds only what confirming and the end of the
        // window cause.
        changes.clear();
        QVERIFY(next.locks->confirmLock(101, 1, "moveFiles"));
        QVERIFY(!next.locks->confirmLock(102, 2, "moveFiles")); // wrong reason: not confirmed
        QVERIFY(next.locks->checkLock(101, 1, "moveFiles"));
        // Neither a granted nor a refused confirmation counts as a change of a lock.
        QVERIFY(changes.isEmpty());

        next.endConfirmationWindow();
        QList<std::pair<qint64, bool>> released;
        for (const auto& c : std::as_const(changes))
            released.append({c.at(0).toLongLong(), c.at(1).toBool()});
        std::sort(released.begin(), released.end());
        // False says that the lock was released. The refused confirmation did not save 102, while
        // 108 was taken during this run and needs none.
        QCOMPARE(released, (QList<std::pair<qint64, bool>>{{102, false}, {105, false}, {107, false}}));
        QCOMPARE(sortedLockIds(next.locks->lockedIds()), (LockIds{101, 108}));
        QVERIFY(runTime->info(107).lockReason.isEmpty());
        // Unconfirmed locks lose their rows as well. Lock 108 was not persistent, so it never had
        // one.
        QCOMPARE(database.rows(), (QMap<qint64, QString>{{1, "101 moveFiles"}}));
        QVERIFY(!next.locks->confirmLock(107, 7, "hash"));
        QVERIFY(next.locks->checkLock(101, 1, "moveFiles"));

        // The confirmed lock is held again by the next start; the run-time one is gone.
        next.locks.reset();
        PersistentLocks third(database);
        QCOMPARE(third.locks->lockedIds(), LockIds{101});
        // The highest stored id is 1, so numbering resumes at 2; the earlier run-time lock 8 left
        // no row to count from.
        QCOMPARE(third.locks->lock(109, "x", true), 2);
        QVERIFY(third.locks->unlock(109, 2) && third.locks->unlock(101, 1));
        QVERIFY(database.rows().isEmpty());
    }

    void malformedStoredRowsAreSkippedOrDropped()
    {
        LocksDatabase database;
        {
            // Leaves scope without unlocking, so the row of download 20 must survive the manager.
            PersistentLocks first(database);
            QCOMPARE(first.locks->lock(20, "moveFiles", true), 1);
        }
        // The bad rows hold text, a fraction and no value in place of the download id; the last is
        // well formed but asks for download 20 a second time.
        QVERIFY(database.exec("INSERT INTO downloadsLocks (lockId, downloadId, reason) VALUES (3, 'abc', 'text')"));
        QVERIFY(database.exec("INSERT INTO downloadsLocks (lockId, downloadId, reason) VALUES (4, 2.5, 'fraction')"));
        QVERIFY(database.exec("INSERT INTO downloadsLocks (lockId, reason) VALUES (5, 'no download')"));
        QVERIFY(database.exec("INSERT INTO downloadsLocks (lockId, downloadId, reason) VALUES (6, 20, 'again')"));

        TestLogCapture log;
        PersistentLocks next(database);
        QCOMPARE(next.locks->lockedIds(), LockIds{20});
        QCOMPARE(next.locks->lockReason(20), QString("moveFiles"));
        // Lock 1 already holds download 20, so stored lock 6 is refused and its id cannot be used
        // to release the download.
        QVERIFY(!next.locks->checkLock(20, 6, "again") && !next.locks->unlock(20, 6));
        QVERIFY(next.locks->checkLock(20, 1, "moveFiles"));
        QTRY_VERIFY(log.text().contains("[DownloadsPersistentLocksInSqlManager]: dropping stored lock 6 of download 20"));
        // The refused row is gone; rows the table cannot read stay untouched.
        QCOMPARE(database.rows().keys(), (LockIds{1, 3, 4, 5}));
        // The new id follows the one restored lock, not the rows that were left unread.
        QCOMPARE(next.locks->lock(21, "x", false), 2);
    }

    void refusedLockWritesNoRow()
    {
        LocksDatabase database;
        PersistentLocks p(database);
        QCOMPARE(p.locks->lock(1, "moveFiles", false), 1);
        // The first lock is not persistent, but it blocks a persistent one just the same. The
        // refusal has to come before a row is written, or the next start would restore a lock that
        // was never granted.
        QCOMPARE(p.locks->lock(1, "moveFiles", true), -1);
        QVERIFY(database.rows().isEmpty());
        // A wrong lock id releases nothing, even for a download that is locked.
        QVERIFY(!p.locks->unlock(1, 5) && p.locks->isLocked(1));
        QVERIFY(p.locks->unlock(1, 1));
    }
};

QTEST_GUILESS_MAIN(TestDownloadLocks)
#include "tst_downloadlocks.moc"
