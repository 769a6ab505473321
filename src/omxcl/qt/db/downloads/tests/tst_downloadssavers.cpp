#include <QProcess>
#include <QRecursiveMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include "../../../../tests/downloadobjects/fakedownload.h"
#include "../../tests/tables/testdatabase.h"
#include "inet/qt/download/manager/abstractdownloadsforcedsaver.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"
#include "inet/qt/download/services/abstractdownloadsautosaver.h"
#include "inet/qt/download/services/abstractdownloadsschedulerecordsserializer.h"
#include "inet/qt/download/services/downloadslocksmanager.h"
#include "inet/qt/download/services/downloadspersistentlocksinsqlmanager.h"
#include "inet/qt/download/manager/downloadstagsdetailskeeper.h"
#include "inet/qt/download/services/downloadstagsdetailssqlserializer.h"
#include "inet/qt/download/services/downloadsusertagsmanager.h"
#include "qt/db/downloads/qttagsmanager.h"
#include "qt/db/downloads/abstractdownloadssqlserializer.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "markingdatabase.h"
#include "testlogcapture.h"
#include "versionedrecords.h"

namespace {

// Keeper, serializer and forced saver over a fresh database file; ticks are driven.
struct SaversRig
{
    TestDatabase files;
    QSharedPointer<AbstractDownloadsInfosKeeper> keeper = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    QSharedPointer<MarkingDatabase> database;
    QSharedPointer<AbstractDownloadsSqlSerializer> serializer;
    std::unique_ptr<AbstractDownloadsForcedSaver> saver;

    SaversRig() { restart(); }

    // A new process over the same file.
    void restart()
    {
        saver.reset();
        serializer.reset();
        keeper = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
        files.reopen();
        // A locked database answers at once instead of after Qt's five seconds.
        files.exec(QStringLiteral("PRAGMA busy_timeout=20"));
        database = QSharedPointer<MarkingDatabase>::create(files.db());
        serializer = QSharedPointer<AbstractDownloadsSqlSerializer>::create(keeper, database, nullptr);
        saver = std::make_unique<AbstractDownloadsForcedSaver>(serializer);
        saver->setTicksByHand(true);
        serializer->loadAll();
    }

    void tick() { QMetaObject::invokeMethod(saver->timer(), "timeout"); }

    // The version each row holds now, -1 for a row that is not whole.
    QHash<qint64, int> storedVersions()
    {
        QHash<qint64, int> result;
        auto [q, ok] = files.db()->createQuery(QStringLiteral("SELECT id FROM downloads"));
        if (!ok || !q.exec())
            return result;
        QList<qint64> ids;
        while (q.next())
            ids << q.value(0).toLongLong();
        q.finish();
        AbstractDownloadsSqlTable table(files.db(), nullptr);
        const auto infos = table.loadAll();
        for (qint64 id : ids)
            result.insert(id, infos.contains(id) ? VersionedRecords::versionOf(id, *infos.value(id)) : -1);
        return result;
    }

    int storedVersion(qint64 id) { return storedVersions().value(id, 0); }

    // The bytes each row counts as done in its sections.
    QHash<qint64, qint64> storedDone()
    {
        QHash<qint64, qint64> result;
        AbstractDownloadsSqlTable table(files.db(), nullptr);
        const auto infos = table.loadAll();
        for (auto it = infos.cbegin(); it != infos.cend(); ++it)
            result.insert(it.key(), it.value()->files.value(0).doneBytes());
        return result;
    }
};

// A record of version 1 whose file holds `done` bytes.
AbstractDownloadPersistentInfo withProgress(qint64 id, qint64 done)
{
    AbstractDownloadPersistentInfo info = VersionedRecords::make(id, 1);
    const qint64 half = info.files[0].size / 2;
    info.files[0].sections = {AbstractDownloadFileSection {0, half, done / 2},
                              AbstractDownloadFileSection {half, info.files[0].size - half, done - done / 2}};
    return info;
}

// A second connection to the same file, holding a lock while it lives.
class LockingConnection
{
public:
    LockingConnection(const QString& path, const QString& beginStatement)
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        m_db.setDatabaseName(path);
        m_db.open();
        QSqlQuery(m_db).exec(QStringLiteral("PRAGMA busy_timeout=20"));
        QSqlQuery q(m_db);
        m_locked = q.exec(beginStatement);
        if (m_locked && beginStatement.startsWith(QLatin1String("BEGIN;"), Qt::CaseInsensitive)) {
            m_reader = QSqlQuery(m_db);
            m_locked = m_reader.exec(QStringLiteral("SELECT id FROM downloads")) && m_reader.next();
        }
    }
    ~LockingConnection() { release(); }

    bool locked() const { return m_locked; }
    void release()
    {
        if (!m_db.isValid())
            return;
        m_reader.finish();
        m_reader = QSqlQuery();
        QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }

private:
    QString m_name = QStringLiteral("locker%1").arg(quintptr(this));
    QSqlDatabase m_db;
    QSqlQuery m_reader;
    bool m_locked = false;
};

// Another process holds the file's exclusive lock for two seconds; true once it has it.
bool holdTheFileTwoSeconds(QProcess& holder, const QString& path, QByteArray& said)
{
    holder.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QStringLiteral("import sqlite3, sys, time\n"
                                                       "db = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                                       "db.execute('BEGIN EXCLUSIVE')\n"
                                                       "print('locked', flush=True)\n"
                                                       "time.sleep(2)\n"
                                                       "db.execute('COMMIT')\n"
                                                       "print('released', flush=True)\n"),
                  path});
    while (!said.contains("locked\n") && holder.waitForReadyRead(10000))
        said += holder.readAllStandardOutput();
    return said == "locked\n";
}

// Waits for the answer, then tells whether the holder still held the file when it came.
bool answeredWhileHeld(const QAtomicInt& answered, QProcess& holder, QByteArray& said)
{
    QElapsedTimer waited;
    waited.start();
    while (!answered.loadAcquire() && waited.elapsed() < 30000)
        QThread::msleep(5);
    // QProcess reads its pipe only when asked; the other process says so at once when it lets go.
    holder.waitForReadyRead(50);
    said += holder.readAllStandardOutput();
    return answered.loadAcquire() && !said.contains("released");
}

} // namespace

class TestDownloadsSavers : public QObject
{
    Q_OBJECT

private slots:
    // With nothing marked the forced saver does not tick; a mark starts it
    // again, each time.
    void forcedSaverTicksOnlyWhileRecordsAreMarked()
    {
        SaversRig rig;
        rig.keeper->add(1, VersionedRecords::make(1, 1));
        rig.serializer->saveAll();
        AbstractDownloadsForcedSaver saver(rig.serializer);
        QVERIFY(!saver.timer()->isActive());
        QCOMPARE(saver.timer()->interval(), 1000);
        saver.timer()->setInterval(10);
        FakeDownload d(1);
        rig.serializer->registerDownload(&d, true);
        saver.registerDownload(&d, true);
        for (int version = 2; version <= 3; ++version) {
            d.record = VersionedRecords::make(1, version);
            emit d.changed(true);
            QVERIFY(saver.timer()->isActive());
            QTRY_COMPARE(rig.storedVersion(1), version);
            QTRY_VERIFY(!saver.timer()->isActive());
        }
        emit d.changed(false); // a plain change is the periodic save's
        QVERIFY(!saver.timer()->isActive());
    }

    void whenRecordsReachTheFile()
    {
        SaversRig rig;
        rig.keeper->add(1, VersionedRecords::make(1, 1));
        rig.keeper->add(2, VersionedRecords::make(2, 1));
        QCOMPARE(rig.saver->forcedIds(), QSet<qint64>()); // the manager schedules additions, not the keeper
        rig.serializer->saveAll();
        QCOMPARE(rig.storedVersion(1), 1);

        FakeDownload d1(1), d2(2);
        for (FakeDownload* d : {&d1, &d2}) {
            rig.serializer->registerDownload(d, true);
            rig.saver->registerDownload(d, true);
        }
        d1.record = VersionedRecords::make(1, 2);
        emit d1.changed(true);
        emit d1.changed(true); // twice in one second: one write
        d2.record = VersionedRecords::make(2, 2);
        emit d2.changed(false);
        QCOMPARE(rig.serializer->pendingIds(), (QSet<qint64>{1, 2}));
        QCOMPARE(rig.saver->forcedIds(), QSet<qint64>{1});
        int writes = rig.database->rowWrites();
        rig.tick();
        QCOMPARE(rig.database->rowWrites(), writes + 1);
        QCOMPARE(rig.storedVersion(1), 2);
        QCOMPARE(rig.storedVersion(2), 1); // a plain change waits for the periodic save
        QCOMPARE(rig.serializer->pendingIds(), QSet<qint64>{2});
        writes = rig.database->rowWrites();
        rig.tick(); // nothing waits: nothing written
        QCOMPARE(rig.database->rowWrites(), writes);
        rig.serializer->saveAll();
        QCOMPARE(rig.storedVersion(2), 2);
        QVERIFY(rig.serializer->pendingIds().isEmpty());
        writes = rig.database->rowWrites();
        rig.serializer->saveAll();
        QCOMPARE(rig.database->rowWrites(), writes);

        // A stop is written before the event loop turns, before the next
        // tick, even when the record did not change; a start is not.
        writes = rig.database->rowWrites();
        d2.setRunning(true);
        QVERIFY(rig.saver->forcedIds().isEmpty());
        QCOMPARE(rig.database->rowWrites(), writes);
        d2.setRunning(false);
        QCOMPARE(rig.saver->urgentIds(), QSet<qint64>{2});
        QCoreApplication::sendPostedEvents();
        QCOMPARE(rig.database->rowWrites(), writes + 1);
        QVERIFY(rig.saver->forcedIds().isEmpty() && rig.saver->urgentIds().isEmpty());

        // So is the end of a files operation (what it made); its start (the
        // record names what it will make) is written within the call.
        d2.record = VersionedRecords::make(2, 4);
        emit d2.changed(true);
        writes = rig.database->rowWrites();
        emit d2.performingFilesOperations(true);
        QCOMPARE(rig.database->rowWrites(), writes + 1);
        QCOMPARE(rig.storedVersion(2), 4);
        QVERIFY(rig.saver->forcedIds().isEmpty());
        d2.record = VersionedRecords::make(2, 5);
        emit d2.changed(true);
        emit d2.performingFilesOperations(false);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(rig.database->rowWrites(), writes + 2);
        QCOMPARE(rig.storedVersion(2), 5);
        QVERIFY(rig.saver->forcedIds().isEmpty());

        // Unregistered: its signals change nothing.
        rig.serializer->registerDownload(&d1, false);
        rig.saver->registerDownload(&d1, false);
        d1.record = VersionedRecords::make(1, 3);
        emit d1.changed(true);
        QVERIFY(rig.serializer->pendingIds().isEmpty());
        QVERIFY(rig.saver->forcedIds().isEmpty());

        // Removed while pending and forced: never written again, its row goes.
        d2.record = VersionedRecords::make(2, 3);
        emit d2.changed(true);
        rig.keeper->remove({2});
        QVERIFY(rig.serializer->pendingIds().isEmpty());
        QVERIFY(rig.saver->forcedIds().isEmpty());
        QVERIFY(!rig.storedVersions().contains(2));

        // save() writes what it is given, pending or not, each id once.
        rig.keeper->update(1, VersionedRecords::make(1, 4));
        rig.serializer->saveAll();
        writes = rig.database->rowWrites();
        rig.serializer->save({1, 1});
        QCOMPARE(rig.database->rowWrites(), writes + 1);
        QCOMPARE(rig.storedVersion(1), 4);

        // Shutdown: what is pending is written, the forced set is dropped.
        rig.keeper->update(1, VersionedRecords::make(1, 5));
        rig.restart();
        QCOMPARE(rig.keeper->info(1).title, VersionedRecords::make(1, 4).title);
        rig.keeper->update(1, VersionedRecords::make(1, 5));
        rig.serializer->saveAll();
        rig.restart();
        QCOMPARE(rig.keeper->info(1).title, VersionedRecords::make(1, 5).title);
        QVERIFY(rig.serializer->pendingIds().isEmpty()); // loading makes nothing pending
    }

    // Thousands of small downloads end and start within moments: the ends of
    // one turn go into one transaction, and so do the starts whose operation
    // begins from the event loop, each written before its operation begins.
    void endsAndStartsOfATurnShareOneWrite()
    {
        SaversRig rig;
        constexpr int count = 50;
        std::vector<std::unique_ptr<FakeDownload>> downloads;
        for (qint64 id = 1; id <= count; ++id) {
            rig.keeper->add(id, VersionedRecords::make(id, 1));
            downloads.push_back(std::make_unique<FakeDownload>(id));
            rig.serializer->registerDownload(downloads.back().get(), true);
            rig.saver->registerDownload(downloads.back().get(), true);
        }
        rig.serializer->saveAll();

        const quint64 writes = rig.serializer->writesCount();
        for (auto& d : downloads) {
            d->record = VersionedRecords::make(d->id(), 2);
            emit d->changed(false);
            d->setRunning(true);
            d->setRunning(false);
        }
        QCOMPARE(rig.serializer->writesCount(), writes);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(rig.serializer->writesCount(), writes + 1);
        for (qint64 id = 1; id <= count; ++id)
            QCOMPARE(rig.storedVersion(id), 2);

        // Each operation is posted after its start, as the files companion
        // posts it: every one finds its record written.
        QList<int> storedWhenBegun;
        for (auto& d : downloads) {
            d->record = VersionedRecords::make(d->id(), 3);
            emit d->changed(false);
            d->setFilesOperationStartsLater(true);
            emit d->performingFilesOperations(true);
            d->setFilesOperationStartsLater(false);
            const qint64 id = d->id();
            QMetaObject::invokeMethod(
                rig.saver.get(), [&, id] { storedWhenBegun << rig.storedVersion(id); }, Qt::QueuedConnection);
        }
        QCOMPARE(rig.serializer->writesCount(), writes + 1);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(rig.serializer->writesCount(), writes + 2);
        QCOMPARE(storedWhenBegun, QList<int>(count, 3));

        // A start announced without that promise is written within the call.
        downloads[0]->record = VersionedRecords::make(1, 4);
        emit downloads[0]->changed(false);
        emit downloads[0]->performingFilesOperations(false);
        emit downloads[0]->performingFilesOperations(true);
        QCOMPARE(rig.serializer->writesCount(), writes + 3);
        QCOMPARE(rig.storedVersion(1), 4);
        QVERIFY(rig.saver->urgentIds().isEmpty()); // the waiting end went with it

        // A download removed before the turn ends is not written again.
        downloads[1]->setRunning(true);
        downloads[1]->setRunning(false);
        rig.keeper->remove({2});
        QVERIFY(rig.saver->urgentIds().isEmpty());
        QCoreApplication::sendPostedEvents();
        QCOMPARE(rig.serializer->writesCount(), writes + 3);
        QVERIFY(!rig.storedVersions().contains(2));
    }

    // A download that becomes finished without its run ending (a torrent that
    // seeds on) says so in its row within the turn, the turn's ones in one
    // write; its later changes wait for the periodic save again.
    void finishedRecordIsWrittenWithinTheTurn()
    {
        SaversRig rig;
        std::vector<std::unique_ptr<FakeDownload>> downloads;
        for (qint64 id = 1; id <= 3; ++id) {
            rig.keeper->add(id, VersionedRecords::make(id, 1));
            downloads.push_back(std::make_unique<FakeDownload>(id));
            rig.serializer->registerDownload(downloads.back().get(), true);
            rig.saver->registerDownload(downloads.back().get(), true);
            downloads.back()->setRunning(true);
        }
        rig.serializer->saveAll();
        const auto storedFinished = [&rig] {
            QList<qint64> ids;
            AbstractDownloadsSqlTable table(rig.files.db(), nullptr);
            const auto infos = table.loadAll();
            for (auto it = infos.cbegin(); it != infos.cend(); ++it)
                if (it.value()->isFinished())
                    ids << it.key();
            std::sort(ids.begin(), ids.end());
            return ids;
        };
        const auto change = [&downloads](qint64 id, int version, bool finished) {
            FakeDownload& d = *downloads[size_t(id - 1)];
            d.record = VersionedRecords::make(id, version);
            if (finished)
                d.record.flags |= AbstractDownloadPersistentInfo::FlagFinished;
            emit d.changed(false);
        };

        const quint64 writes = rig.serializer->writesCount();
        change(1, 2, true);
        change(2, 2, true);
        change(3, 2, false);
        QCOMPARE(rig.serializer->writesCount(), writes);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(rig.serializer->writesCount(), writes + 1);
        QCOMPARE(storedFinished(), (QList<qint64>{1, 2}));
        QCOMPARE(rig.storedVersion(3), 1);

        // Seeding: counts change, the state does not.
        change(1, 3, true);
        change(2, 3, true);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(rig.serializer->writesCount(), writes + 1);
        QCOMPARE(rig.storedVersion(1), 2);

        // Started again and finished again: written again, once.
        change(1, 4, false);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(rig.serializer->writesCount(), writes + 1);
        change(1, 5, true);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(rig.serializer->writesCount(), writes + 2);
        QCOMPARE(rig.storedVersion(1), 5);

        // A finished download animated again is no news.
        rig.saver->registerDownload(downloads[1].get(), false);
        rig.saver->registerDownload(downloads[1].get(), true);
        change(2, 6, true);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(rig.serializer->writesCount(), writes + 2);
    }

    // A running download's progress changes its record several times a second
    // and marks nothing urgent: the periodic save writes the latest of it within
    // seconds, each changed record once, and a kill afterwards loses none of it.
    void runningProgressReachesTheFileWithinSeconds()
    {
        SaversRig rig;
        for (qint64 id = 1; id <= 3; ++id)
            rig.keeper->add(id, withProgress(id, 0));
        rig.serializer->saveAll();
        AbstractDownloadsAutoSaver autoSaver(rig.serializer);
        QVERIFY(!autoSaver.timer().isActive()); // nothing to write
        const auto autoTick = [&] { QMetaObject::invokeMethod(&autoSaver.timer(), "timeout"); };

        FakeDownload d1(1), d2(2);
        for (FakeDownload* d : {&d1, &d2}) {
            rig.serializer->registerDownload(d, true);
            rig.saver->registerDownload(d, true);
            d->record = withProgress(d->id(), 0);
            d->setRunning(true);
        }
        d1.record = withProgress(1, 500);
        emit d1.changed(false);
        QVERIFY(autoSaver.timer().isActive() && !autoSaver.timer().isSingleShot());
        QVERIFY2(autoSaver.timer().interval() <= 3000, "a kill costs a running download at most seconds");
        autoSaver.setTicksByHand(true);
        for (qint64 step = 1; step <= 8; ++step) {
            for (FakeDownload* d : {&d1, &d2}) {
                d->record = withProgress(d->id(), step * 1000 * d->id());
                emit d->changed(false);
            }
        }
        int writes = rig.database->rowWrites();
        rig.tick(); // the forced saver leaves progress alone
        QCOMPARE(rig.database->rowWrites(), writes);
        autoTick();
        QCOMPARE(rig.database->rowWrites(), writes + 2);
        QCOMPARE(rig.storedDone(), (QHash<qint64, qint64>{{1, 8000}, {2, 16000}, {3, 0}}));
        QVERIFY(rig.serializer->pendingIds().isEmpty());
        writes = rig.database->rowWrites();
        autoTick(); // nothing changed since: nothing written
        QCOMPARE(rig.database->rowWrites(), writes);

        // Progress after the last write is what a kill costs; the rest stays.
        d1.record = withProgress(1, 9000);
        emit d1.changed(false);
        rig.serializer->registerDownload(&d1, false);
        rig.serializer->registerDownload(&d2, false);
        rig.restart(); // no clean stop: nothing saves on the way out
        QCOMPARE(rig.keeper->info(1).files.value(0).doneBytes(), 8000);
        QCOMPARE(rig.keeper->info(1).files.value(0).sections.size(), 2);
        QCOMPARE(rig.keeper->info(2).files.value(0).doneBytes(), 16000);
    }

    void loadingKeepsWhatCanBeRead()
    {
        SaversRig rig;
        for (qint64 id = 1; id <= 3; ++id)
            rig.keeper->add(id, VersionedRecords::make(id, 1));
        rig.serializer->saveAll();
        QVERIFY(rig.files.exec(QStringLiteral("UPDATE downloads SET childrenDownloadsIds='x,y' WHERE id=2")));
        TestLogCapture log;
        rig.saver.reset();
        rig.serializer.reset();
        rig.keeper = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
        rig.serializer = QSharedPointer<AbstractDownloadsSqlSerializer>::create(rig.keeper, rig.files.db(), nullptr);
        QSignalSpy loaded(rig.serializer.data(), &AbstractDownloadsSerializer::loadedAll);
        QSignalSpy reseted(rig.keeper.data(), &AbstractDownloadsInfosKeeper::reseted);
        rig.serializer->loadAll();
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded.first().first().toBool(), true);
        QCOMPARE(reseted.size(), 1);
        QCOMPARE(rig.keeper->ids().size(), 2);
        QVERIFY(rig.keeper->contains(1) && rig.keeper->contains(3));
        QVERIFY(rig.keeper->isLoaded());
        QVERIFY(rig.serializer->pendingIds().isEmpty());
        QVERIFY(log.text().contains(QLatin1String("ASSERTION FAILED: ok")));
    }

    // A write the database refuses is not forgotten: it waits and goes in once
    // the database takes writes again.
    void refusedWritesWaitForTheNextSave()
    {
        SaversRig rig;
        for (qint64 id = 1; id <= 3; ++id)
            rig.keeper->add(id, VersionedRecords::make(id, 1));
        rig.serializer->saveAll();
        TestLogCapture log;

        {
            // Another connection writes: every statement is refused.
            LockingConnection other(rig.files.db()->databaseFilePath(), QStringLiteral("BEGIN EXCLUSIVE"));
            QVERIFY(other.locked());
            rig.keeper->update(1, VersionedRecords::make(1, 2));
            rig.saver->scheduleForcedSave(1);
            rig.tick();
            QCOMPARE(rig.serializer->pendingIds(), QSet<qint64>{1});
        }
        QVERIFY(log.text().contains(QLatin1String("ASSERTION FAILED: m_table.save(id, m_infos->infoRef(id))")));
        rig.serializer->saveAll();
        QCOMPARE(rig.storedVersion(1), 2);
        QVERIFY(rig.serializer->pendingIds().isEmpty());

        {
            // A reader holds the file: rows go into the transaction, the commit is refused.
            LockingConnection reader(rig.files.db()->databaseFilePath(), QStringLiteral("BEGIN;"));
            QVERIFY(reader.locked());
            for (qint64 id = 1; id <= 3; ++id)
                rig.keeper->update(id, VersionedRecords::make(id, 3));
            rig.serializer->saveAll();
            QCOMPARE(rig.serializer->pendingIds(), (QSet<qint64>{1, 2, 3}));
        }
        QVERIFY(log.text().contains(QLatin1String("commit of 3 records failed")));
        // The failed transaction was rolled back, not left open on the connection.
        QVERIFY(!rig.files.db()->database().rollback());
        rig.serializer->saveAll();
        rig.restart();
        for (qint64 id = 1; id <= 3; ++id)
            QCOMPARE(VersionedRecords::versionOf(id, rig.keeper->info(id)), 3);
    }

    void refusedDeletesAreRetried()
    {
        SaversRig rig;
        for (qint64 id = 1; id <= 2; ++id)
            rig.keeper->add(id, VersionedRecords::make(id, 1));
        rig.serializer->saveAll();
        {
            LockingConnection other(rig.files.db()->databaseFilePath(), QStringLiteral("BEGIN EXCLUSIVE"));
            QVERIFY(other.locked());
            rig.keeper->remove({2});
            QCOMPARE(rig.serializer->failedRemovals(), QSet<qint64>{2});
            rig.serializer->saveAll(); // still locked: kept for the next try
            QCOMPARE(rig.serializer->failedRemovals(), QSet<qint64>{2});
        }
        QVERIFY(rig.storedVersions().contains(2));
        rig.serializer->saveAll(); // nothing pending, the delete goes in all the same
        QVERIFY(rig.serializer->failedRemovals().isEmpty());
        rig.restart();
        QVERIFY(!rig.keeper->contains(2)); // the removed download does not come back
        QVERIFY(rig.keeper->contains(1));
    }

    // A lock that stays: the quick retries stop after their bound, the record
    // stays pending for the periodic save; a write that goes in renews them.
    void lockedWritesAreRetriedABoundedNumberOfTimes()
    {
        SaversRig rig;
        rig.keeper->add(1, VersionedRecords::make(1, 1));
        rig.serializer->saveAll();
        QTimer* retry = rig.serializer->retryTimer();
        const QList<int> bound(std::begin(AbstractDownloadsSqlSerializer::RetryDelaysMs),
                               std::end(AbstractDownloadsSqlSerializer::RetryDelaysMs));
        for (int round = 1; round <= 2; ++round) {
            LockingConnection other(rig.files.db()->databaseFilePath(), QStringLiteral("BEGIN EXCLUSIVE"));
            QVERIFY(other.locked());
            rig.keeper->update(1, VersionedRecords::make(1, round + 1));
            rig.serializer->saveAll();
            QList<int> waits;
            while (retry->isActive() && waits.size() <= bound.size()) {
                waits << retry->interval();
                retry->stop();
                QMetaObject::invokeMethod(retry, "timeout");
            }
            QCOMPARE(waits, bound);
            QCOMPARE(rig.serializer->pendingIds(), QSet<qint64>{1});
            rig.serializer->saveAll(); // the periodic save, still locked: no new round of retries
            QVERIFY(!retry->isActive());
            other.release();
            rig.serializer->saveAll();
            QCOMPARE(rig.storedVersion(1), round + 1);
            QVERIFY(rig.serializer->pendingIds().isEmpty());
        }
    }

    // The serializer in a thread of its own over the database as the engine
    // opens it (Qt's five-second busy wait), while another process holds the
    // file for two seconds: a batch and a removal meet the lock in the
    // writer's thread, the serializer's thread answers a queued call before
    // the lock goes, and the retries write both after it.
    void theWritersThreadAnswersWhileAnotherProcessHoldsTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("db.sqlite"));
        constexpr qint64 count = 200;
        QThread engine;
        engine.start();
        QObject inEngine;
        inEngine.moveToThread(&engine);
        const auto inEngineThread = [&](auto call) {
            return QMetaObject::invokeMethod(&inEngine, call, Qt::BlockingQueuedConnection);
        };
        auto db = QSharedPointer<MultiThreadedSqlDatabaseManager>::create(path, QStringLiteral("busyengine"));
        QSharedPointer<AbstractDownloadsInfosKeeper> keeper;
        QSharedPointer<AbstractDownloadsSqlSerializer> serializer;
        QProcess holder;
        QAtomicInt answered = 0;
        // A failed check leaves through here too: the thread's objects go in
        // the thread, after the calls queued to it.
        auto stop = qScopeGuard([&] {
            holder.kill();
            holder.waitForFinished();
            inEngineThread([&] {
                serializer.reset();
                keeper.reset();
            });
            engine.quit();
            engine.wait();
        });
        bool seeded = false;
        QVERIFY(inEngineThread([&] {
            keeper = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
            serializer = QSharedPointer<AbstractDownloadsSqlSerializer>::create(keeper, db, nullptr);
            serializer->loadAll();
            for (qint64 id = 1; id <= count; ++id)
                keeper->add(id, VersionedRecords::make(id, 1));
            serializer->saveAll();
            seeded = serializer->pendingIds().isEmpty();
        }));
        QVERIFY(seeded);

        QByteArray said;
        QVERIFY(holdTheFileTwoSeconds(holder, path, said));

        QVERIFY(QMetaObject::invokeMethod(
            &inEngine,
            [&] {
                for (qint64 id = 1; id < count; ++id)
                    keeper->update(id, VersionedRecords::make(id, 2));
                serializer->saveAll();
                keeper->remove({count});
            },
            Qt::QueuedConnection));
        QVERIFY(QMetaObject::invokeMethod(
            &inEngine,
            [&] { answered.storeRelease(1); },
            Qt::QueuedConnection));
        QVERIFY2(answeredWhileHeld(answered, holder, said), "the call waited for the other process");

        QVERIFY(holder.waitForFinished(10000));
        QCOMPARE(holder.exitCode(), 0);
        auto reader = QSharedPointer<SqlDatabaseManager>::create(path, QStringLiteral("busyreader"),
                                                                 QSharedPointer<QRecursiveMutex>::create());
        QVERIFY(reader->openDatabase());
        AbstractDownloadsSqlTable table(reader, nullptr);
        const auto allWritten = [&] {
            const auto infos = table.loadAll();
            if (infos.size() != count - 1)
                return false;
            for (auto it = infos.cbegin(); it != infos.cend(); ++it) {
                if (VersionedRecords::versionOf(it.key(), *it.value()) != 2)
                    return false;
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(allWritten(), 15000);
        bool nothingWaits = false;
        QVERIFY(inEngineThread([&] {
            nothingWaits = serializer->pendingIds().isEmpty() && serializer->failedRemovals().isEmpty();
        }));
        QVERIFY(nothingWaits);
    }

    // The engine's other rows (a persistent lock, a tag, its use and its
    // details, a schedule) go through the records' writer: the engine's thread answers
    // while another process holds the file, the writer meets the lock and
    // tries again, and every row is there once the lock goes.
    void theEnginesOtherWritesWaitInTheWriterNotInTheEngine()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("db.sqlite"));
        QThread engine;
        engine.start();
        QObject inEngine;
        inEngine.moveToThread(&engine);
        const auto inEngineThread = [&](auto call) {
            return QMetaObject::invokeMethod(&inEngine, call, Qt::BlockingQueuedConnection);
        };
        auto db = QSharedPointer<MultiThreadedSqlDatabaseManager>::create(path, QStringLiteral("otherwrites"));
        QSharedPointer<AbstractDownloadsInfosKeeper> keeper;
        QSharedPointer<AbstractDownloadsSqlSerializer> serializer;
        QSharedPointer<DownloadsPersistentLocksInSqlManager> locks;
        QSharedPointer<QtTagsManager> tagDefinitions;
        QSharedPointer<DownloadsUserTagsManager> tags;
        QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> schedules;
        QSharedPointer<AbstractDownloadsScheduleRecordsSerializer> schedulesSerializer;
        QSharedPointer<DownloadsTagsDetailsKeeper> details;
        QSharedPointer<DownloadsTagsDetailsSqlSerializer> detailsSerializer;
        QProcess holder;
        QAtomicInt answered = 0;
        auto stop = qScopeGuard([&] {
            holder.kill();
            holder.waitForFinished();
            inEngineThread([&] {
                detailsSerializer.reset();
                details.reset();
                schedulesSerializer.reset();
                schedules.reset();
                tags.reset();
                tagDefinitions.reset();
                locks.reset();
                serializer.reset();
                keeper.reset();
            });
            engine.quit();
            engine.wait();
        });
        QVERIFY(inEngineThread([&] {
            keeper = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
            serializer = QSharedPointer<AbstractDownloadsSqlSerializer>::create(keeper, db, nullptr);
            serializer->loadAll();
            locks = QSharedPointer<DownloadsPersistentLocksInSqlManager>::create(
                QSharedPointer<DownloadsLocksManager>::create(), db);
            locks->setLaterWrites(serializer);
            tagDefinitions = QSharedPointer<QtTagsManager>::create(db);
            tagDefinitions->setLaterWrites(serializer);
            tags = QSharedPointer<DownloadsUserTagsManager>::create(tagDefinitions, db);
            tags->setLaterWrites(serializer);
            schedules = QSharedPointer<AbstractDownloadsScheduleRecordsKeeper>::create();
            schedulesSerializer = QSharedPointer<AbstractDownloadsScheduleRecordsSerializer>::create(db, schedules);
            schedulesSerializer->setLaterWrites(serializer);
            details = QSharedPointer<DownloadsTagsDetailsKeeper>::create();
            detailsSerializer = QSharedPointer<DownloadsTagsDetailsSqlSerializer>::create(db, details, nullptr);
            detailsSerializer->setLaterWrites(serializer);
        }));

        QByteArray said;
        QVERIFY(holdTheFileTwoSeconds(holder, path, said));
        QVERIFY(QMetaObject::invokeMethod(
            &inEngine,
            [&] {
                locks->lock(7, QStringLiteral("moving"), true);
                tags->addTag(3, {QStringLiteral("work"), QStringLiteral("#ff0000")});
                tags->changeDownloadsTag({7}, 3, true);
                details->setDetails(3, {{QStringLiteral("pdf")}, dir.filePath(QStringLiteral("papers"))});
                schedules->setRecord(7, {0x7f, 60, 120});
                schedulesSerializer->saveAll();
                answered.storeRelease(1);
            },
            Qt::QueuedConnection));
        QVERIFY2(answeredWhileHeld(answered, holder, said), "the engine waited for the other process");

        QVERIFY(holder.waitForFinished(10000));
        QCOMPARE(holder.exitCode(), 0);
        QVERIFY(serializer->laterWritesRetriedCount() >= 1);
        auto reader = QSharedPointer<SqlDatabaseManager>::create(path, QStringLiteral("otherwritesreader"),
                                                                 QSharedPointer<QRecursiveMutex>::create());
        QVERIFY(reader->openDatabase());
        const auto rows = [&](const QString& table) {
            auto [q, ok] = reader->createQuery(QStringLiteral("SELECT COUNT(*) FROM ") + table);
            return ok && q.exec() && q.next() ? q.value(0).toInt() : -1;
        };
        QTRY_COMPARE_WITH_TIMEOUT(serializer->laterWritesCount(), 5u, 15000);
        QCOMPARE(rows(QStringLiteral("downloadsLocks")), 1);
        QCOMPARE(rows(QStringLiteral("tags")), 1);
        QCOMPARE(rows(QStringLiteral("downloadsTags")), 1);
        QCOMPARE(rows(QStringLiteral("downloadsTagsDetails")), 1);
        QCOMPARE(rows(QStringLiteral("downloadsScheduleRecords")), 1);
    }

    void recordsTheKeeperDropsAreNotRequeued()
    {
        SaversRig rig;
        TestLogCapture log;
        rig.saver->scheduleForcedSave(42);
        rig.tick();
        QVERIFY(rig.serializer->pendingIds().isEmpty());
        QVERIFY(log.text().contains(QLatin1String("ASSERTION FAILED: m_table.save")));
        QVERIFY(rig.storedVersions().isEmpty());
    }

    // A child process runs the savers over the file and is killed with SIGKILL
    // at the moment it marks.
    void killedAtAnyMomentLosesNothing_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<int>("versionOfFirst");
        QTest::newRow("after a change, before the tick") << "changed" << "changed" << 1;
        QTest::newRow("after the forced write") << "saved" << "saved" << 2;
        QTest::newRow("inside a batch of 1000") << "batch" << "inside-batch" << 1;
    }

    void killedAtAnyMomentLosesNothing()
    {
        QFETCH(QString, mode);
        QFETCH(QString, mark);
        QFETCH(int, versionOfFirst);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("db.sqlite"));
        const QString helper = QCoreApplication::applicationDirPath() + QStringLiteral("/saverskillhelper");

        QProcess seed;
        seed.start(helper, {path, QStringLiteral("seed")});
        QVERIFY(seed.waitForFinished(60000));
        QCOMPARE(seed.exitCode(), 0);

        QProcess child;
        child.start(helper, {path, mode});
        QVERIFY(child.waitForStarted());
        QByteArray output;
        while (!output.contains(mark.toUtf8() + '\n') && child.state() == QProcess::Running) {
            child.waitForReadyRead(1000);
            output += child.readAllStandardOutput();
        }
        QCOMPARE(QString::fromUtf8(output).trimmed(), mark);
        child.kill(); // SIGKILL
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        auto db = QSharedPointer<SqlDatabaseManager>::create(path, QStringLiteral("afterkill") + mode,
                                                             QSharedPointer<QRecursiveMutex>::create());
        QVERIFY(db->openDatabase());
        AbstractDownloadsSqlTable table(db, nullptr);
        bool ok = false;
        const auto infos = table.loadAll(&ok);
        QVERIFY(ok);
        QCOMPARE(infos.size(), 1000);
        QSet<int> versions;
        for (auto it = infos.cbegin(); it != infos.cend(); ++it)
            versions.insert(it.key() == 1 ? -100 : VersionedRecords::versionOf(it.key(), *it.value()));
        QCOMPARE(VersionedRecords::versionOf(1, *infos.value(1)), versionOfFirst);
        versions.remove(-100);
        QCOMPARE(versions.size(), 1); // all old or all new, none broken
        QVERIFY(versions.contains(1) || versions.contains(2));
    }
};

QTEST_GUILESS_MAIN(TestDownloadsSavers)
#include "tst_downloadssavers.moc"
