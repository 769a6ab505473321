#include <QElapsedTimer>
#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <memory>
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "qt/db/downloads/abstractdownloadssqlserializer.h"
#include "qt/db/downloads/abstractdownloadssqlcolumns.h"
#include "qt/db/downloads/abstractdownloadssqlwriter.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "versionedrecords.h"

// The downloads serializer over the engine's kind of database, one connection
// per thread: the records go to the file from a writer thread of their own.

namespace {

struct ThreadedRig
{
    QTemporaryDir dir;
    QSharedPointer<MultiThreadedSqlDatabaseManager> database;
    QSharedPointer<AbstractDownloadsInfosKeeper> keeper = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsSqlSerializer> serializer;
    // Made first: making a table takes the writers' lock.
    std::unique_ptr<AbstractDownloadsSqlTable> reader;

    ThreadedRig()
    {
        database = QSharedPointer<MultiThreadedSqlDatabaseManager>::create(dir.filePath("db.sqlite"), "writerthread");
        reader = std::make_unique<AbstractDownloadsSqlTable>(database, nullptr);
        serializer = QSharedPointer<AbstractDownloadsSqlSerializer>::create(keeper, database, nullptr);
        serializer->loadAll();
    }

    // The versions in the file, read over this thread's own connection.
    QHash<qint64, int> storedVersions() const
    {
        QHash<qint64, int> versions;
        const auto infos = reader->loadAll();
        for (auto it = infos.cbegin(); it != infos.cend(); ++it)
            versions.insert(it.key(), VersionedRecords::versionOf(it.key(), *it.value()));
        return versions;
    }
};

// Holds the writers' lock from a thread of its own, as a long commit of
// another writer does, until released.
class WritersLockHolder
{
public:
    explicit WritersLockHolder(AbstractSqlDatabaseManager* database)
    {
        m_thread.reset(QThread::create([this, database] {
            database->lock();
            m_locked.release();
            m_release.acquire();
            database->unlock();
        }));
        m_thread->start();
        m_locked.acquire();
    }
    ~WritersLockHolder() { release(); }
    void release()
    {
        if (!m_thread)
            return;
        m_release.release();
        m_thread->wait();
        m_thread.reset();
    }

private:
    QSemaphore m_locked;
    QSemaphore m_release;
    std::unique_ptr<QThread> m_thread;
};

} // namespace

class TestDownloadsWriterThread : public QObject
{
    Q_OBJECT
private slots:
    void savesMadeWhileACommitWaitsShareTheNext();
    void removalsKeepTheirPlaceAmongTheSaves();
    void aFileHeldByAnotherProgramKeepsTheRecordsPending();
    void aHurriedWriteGoesBeforeItsWindowEnds();
    void aRecordHandedOverUnchangedIsNotWrittenAgain();
    void aRecordSavedAgainAfterItsRemovalIsKeptAsLongAsAnother();
    void aRowTakesTheBlobsItsLastRowMadeForWhatItStillShares();
};

// A write somebody waits for goes at once: with a window of ten minutes, a
// hurried write is in the file, and one handed over after it shares the next
// commit; writes nobody hurries wait for the window.
void TestDownloadsWriterThread::aHurriedWriteGoesBeforeItsWindowEnds()
{
    ThreadedRig rig;
    QSemaphore outcomes;
    AbstractDownloadsSqlWriter writer(
        rig.database, nullptr, [&](const AbstractDownloadsSqlWriter::Outcome&) { outcomes.release(); }, 600000);
    rig.keeper->add(1, VersionedRecords::make(1, 1));
    rig.keeper->add(2, VersionedRecords::make(2, 1));
    const quint64 first = writer.write({{1, rig.keeper->infoRef(1, true), false}});
    QVERIFY(!outcomes.tryAcquire(1, 2 * AbstractDownloadsSqlWriter::BatchWindowMs));
    writer.hurry(first);
    QVERIFY(outcomes.tryAcquire(1, 60000));
    QCOMPARE(rig.storedVersions(), (QHash<qint64, int>{{1, 1}}));
    QCOMPARE(writer.commitsCount(), quint64(1));
    // Hurrying what is written already changes nothing.
    writer.hurry(first);
    writer.write({{2, rig.keeper->infoRef(2, true), false}});
    QVERIFY(!outcomes.tryAcquire(1, 2 * AbstractDownloadsSqlWriter::BatchWindowMs));
    QCOMPARE(rig.storedVersions().size(), 1);
    // An urgent change handed over while others wait for the window takes them along at once.
    rig.keeper->add(3, VersionedRecords::make(3, 1));
    writer.write({{3, rig.keeper->infoRef(3, true), false}}, AbstractDownloadsSqlWriter::Urgent);
    QVERIFY(outcomes.tryAcquire(1, 60000));
    QCOMPARE(rig.storedVersions(), (QHash<qint64, int>{{1, 1}, {2, 1}, {3, 1}}));
}

// Saves handed over one by one while the writer waits for the lock: none of
// them waits with it, and all of them reach the file in one or two commits;
// the callback for them comes once they are there.
void TestDownloadsWriterThread::savesMadeWhileACommitWaitsShareTheNext()
{
    ThreadedRig rig;
    constexpr int count = 500;
    const quint64 writesBefore = rig.serializer->writesCount();
    const quint64 commitsBefore = rig.serializer->commitsCount();
    // Heard in the writer's thread, once for each batch rather than each row.
    QAtomicInt notices;
    QObject::connect(rig.database.data(), &AbstractSqlDatabaseManager::databaseChanged, rig.database.data(),
                     [&notices] { notices.ref(); }, Qt::DirectConnection);
    bool calledBack = false;
    QHash<qint64, int> storedAtCallback;
    {
        WritersLockHolder holder(rig.database.data());
        for (int id = 1; id <= count; ++id) {
            rig.keeper->add(id, VersionedRecords::make(id, 1));
            rig.serializer->save({id});
        }
        rig.serializer->whenWritten([&] {
            calledBack = true;
            storedAtCallback = rig.storedVersions();
        });
        QTest::qWait(2 * AbstractDownloadsSqlWriter::BatchWindowMs);
        QVERIFY(!calledBack);
        QCOMPARE(rig.storedVersions().size(), 0);
    }
    QTRY_VERIFY(calledBack);
    QCOMPARE(rig.serializer->writesCount() - writesBefore, quint64(count));
    const quint64 commits = rig.serializer->commitsCount() - commitsBefore;
    QVERIFY2(commits >= 1 && commits <= 2, qPrintable(QString::number(commits)));
    QVERIFY2(notices.loadRelaxed() >= 1 && quint64(notices.loadRelaxed()) <= commits,
             qPrintable(QString::number(notices.loadRelaxed())));
    QCOMPARE(storedAtCallback.size(), count);
    QCOMPARE(storedAtCallback.value(count), 1);
    QVERIFY(rig.serializer->pendingIds().isEmpty());
}

// A row removed after its save was handed over stays removed, and a record
// added again after its removal has its row back, each as the keeper has it.
void TestDownloadsWriterThread::removalsKeepTheirPlaceAmongTheSaves()
{
    ThreadedRig rig;
    {
        WritersLockHolder holder(rig.database.data());
        rig.keeper->add(1, VersionedRecords::make(1, 1));
        rig.keeper->add(2, VersionedRecords::make(2, 1));
        rig.serializer->saveAll();
        rig.keeper->remove({1, 2});
        rig.keeper->add(2, VersionedRecords::make(2, 3));
        rig.serializer->saveAll();
    }
    rig.serializer->waitForWrites();
    QCOMPARE(rig.storedVersions(), (QHash<qint64, int>{{2, 3}}));
}

// Another program's exclusive lock refuses the writes: the records are
// pending again and a retry writes them once the lock is gone.
void TestDownloadsWriterThread::aFileHeldByAnotherProgramKeepsTheRecordsPending()
{
    ThreadedRig rig;
    const QString name = QStringLiteral("otherprogram");
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        other.setDatabaseName(rig.dir.filePath("db.sqlite"));
        QVERIFY(other.open());
        QVERIFY(QSqlQuery(other).exec(QStringLiteral("BEGIN EXCLUSIVE")));
        rig.keeper->add(7, VersionedRecords::make(7, 2));
        QElapsedTimer clock;
        clock.start();
        rig.serializer->save({7});
        rig.serializer->waitForWrites();
        QTRY_VERIFY(rig.serializer->pendingIds().contains(7));
        // The writer's connection waits briefly on the lock, not the driver's five seconds.
        QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(QSqlQuery(other).exec(QStringLiteral("ROLLBACK")));
        other.close();
    }
    QSqlDatabase::removeDatabase(name);
    QTRY_COMPARE_WITH_TIMEOUT(rig.storedVersions().value(7), 2, 10000);
    QTRY_VERIFY(rig.serializer->pendingIds().isEmpty());
}

// A record handed over as the file already holds it costs no row and, alone,
// no commit, and its outcome still comes; after a change, a removal or a
// refused write its row is written again.
void TestDownloadsWriterThread::aRecordHandedOverUnchangedIsNotWrittenAgain()
{
    ThreadedRig rig;
    QAtomicInt outcomes;
    AbstractDownloadsSqlWriter writer(
        rig.database, nullptr, [&](const AbstractDownloadsSqlWriter::Outcome&) { outcomes.ref(); }, 1);
    const auto save = [&](qint64 id) {
        writer.write({{id, rig.keeper->infoRef(id, true), false}});
        writer.waitForWritten();
    };
    const auto counts = [&] { return std::make_pair(writer.rowsCount(), writer.commitsCount()); };
    rig.keeper->add(1, VersionedRecords::make(1, 1));
    rig.keeper->add(2, VersionedRecords::make(2, 1));
    save(1);
    QCOMPARE(counts(), std::make_pair(quint64(1), quint64(1)));
    save(1);
    QCOMPARE(counts(), std::make_pair(quint64(1), quint64(1)));
    QTRY_COMPARE(outcomes.loadRelaxed(), 2);
    // Unchanged beside changed: only the changed one is written.
    rig.keeper->update(2, VersionedRecords::make(2, 2));
    writer.write({{1, rig.keeper->infoRef(1, true), false}, {2, rig.keeper->infoRef(2, true), false}});
    writer.waitForWritten();
    QCOMPARE(counts(), std::make_pair(quint64(2), quint64(2)));
    rig.keeper->update(1, VersionedRecords::make(1, 3));
    save(1);
    QCOMPARE(rig.storedVersions(), (QHash<qint64, int>{{1, 3}, {2, 2}}));
    writer.write({{1, {}, true}});
    writer.waitForWritten();
    save(1);
    QCOMPARE(rig.storedVersions(), (QHash<qint64, int>{{1, 3}, {2, 2}}));
    // A save another program's lock refused is written once the lock is gone.
    rig.keeper->update(2, VersionedRecords::make(2, 4));
    const QString name = QStringLiteral("otherprogram");
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        other.setDatabaseName(rig.dir.filePath("db.sqlite"));
        QVERIFY(other.open());
        QVERIFY(QSqlQuery(other).exec(QStringLiteral("BEGIN EXCLUSIVE")));
        const quint64 rows = writer.rowsCount();
        save(2);
        QCOMPARE(writer.rowsCount(), rows);
        QVERIFY(QSqlQuery(other).exec(QStringLiteral("ROLLBACK")));
        other.close();
    }
    QSqlDatabase::removeDatabase(name);
    save(2);
    QCOMPARE(rig.storedVersions(), (QHash<qint64, int>{{1, 3}, {2, 4}}));
}

// A row removed and saved again is kept among the last RecentRecords ones
// like any other: the removal left no second place in the order of what is
// kept, whose turn would drop the record early.
void TestDownloadsWriterThread::aRecordSavedAgainAfterItsRemovalIsKeptAsLongAsAnother()
{
    ThreadedRig rig;
    AbstractDownloadsSqlWriter writer(rig.database, nullptr, {}, 1);
    const auto write = [&](QList<AbstractDownloadsSqlWriter::Change> changes) {
        writer.write(std::move(changes));
        writer.waitForWritten();
    };
    rig.keeper->add(1, VersionedRecords::make(1, 1));
    write({{1, rig.keeper->infoRef(1, true), false}});
    write({{1, {}, true}});
    write({{1, rig.keeper->infoRef(1, true), false}});
    // With it, as many records as are kept.
    QList<AbstractDownloadsSqlWriter::Change> others;
    for (qint64 id = 2; id <= AbstractDownloadsSqlWriter::RecentRecords; ++id) {
        rig.keeper->add(id, VersionedRecords::make(id, 1));
        others.append({id, rig.keeper->infoRef(id, true), false});
    }
    write(others);
    const quint64 rows = writer.rowsCount();
    write({{1, rig.keeper->infoRef(1, true), false}});
    QCOMPARE(writer.rowsCount(), rows);
}

// Each row of a download takes from its last committed row the blobs of the
// parts its record still shares with that row's record, and makes the rest.
// After every step the file, opened again on a connection of its own, holds
// the row as a row made afresh from the record would be, value for value and
// byte for byte, and reads back as the record; the count of blobs made shows
// which were made.
void TestDownloadsWriterThread::aRowTakesTheBlobsItsLastRowMadeForWhatItStillShares()
{
    ThreadedRig rig;
    AbstractDownloadsSqlWriter writer(rig.database, nullptr, {}, 1);
    const auto write = [&](QList<AbstractDownloadsSqlWriter::Change> changes) {
        writer.write(std::move(changes));
        writer.waitForWritten();
    };
    const QString name = QStringLiteral("reopened");
    const auto storedColumns = [&] {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        other.setDatabaseName(rig.dir.filePath("db.sqlite"));
        QVariantList values;
        if (other.open()) {
            QStringList names;
            for (const char* column : DownloadsSqlColumns::Names)
                names << QString::fromLatin1(column);
            QSqlQuery query(other);
            if (query.exec(QStringLiteral("SELECT %1 FROM downloads WHERE id = 1").arg(names.join(u','))) && query.next()) {
                for (int i = 0; i < DownloadsSqlColumns::Count; ++i)
                    values << query.value(i);
            }
        }
        other = {};
        QSqlDatabase::removeDatabase(name);
        return values;
    };
    AbstractDownloadPersistentInfo record = VersionedRecords::make(1, 1);
    rig.keeper->add(1, record);
    struct Step
    {
        const char* what;
        std::function<void(AbstractDownloadPersistentInfo&)> change;
        quint64 blobsMade;
        bool afterOthers = false;
    };
    const auto others = [&] {
        // As many others as are kept: the download's last row is kept no more.
        QList<AbstractDownloadsSqlWriter::Change> changes;
        for (qint64 id = 2; id <= AbstractDownloadsSqlWriter::RecentRecords + 1; ++id) {
            rig.keeper->add(id, VersionedRecords::make(id, 1));
            changes.append({id, rig.keeper->infoRef(id, true), false});
        }
        write(changes);
    };
    const QList<Step> steps = {
        {"the add: the files; every other blob empty", [](auto&) {}, 1},
        {"a number and a text", [](auto& r) { r.title = QStringLiteral("v1-1 again"); r.priority = 3; }, 0},
        {"a section's progress", [](auto& r) { r.files[0].sections[0].done = 4096; }, 1},
        {"resume data and the description",
         [](auto& r) {
             r.resumeData.insert(QStringLiteral("wwwEtag"), QStringLiteral("\"e1\""));
             r.resumeData.insert(QStringLiteral("wwwSize"), qint64(4096));
             r.desc.edit().title = QStringLiteral("described");
         },
         2},
        {"the error, a subtitle, a mirror, custom data",
         [](auto& r) {
             r.lastError = AbstractError(404, "libcurl", "WwwDownload", "not found");
             r.rarelySet.edit().subtitles.append({0, QUrl(QStringLiteral("https://example.invalid/s.vtt")),
                                                  QStringLiteral("vtt"), QStringLiteral("en"), QStringLiteral("English")});
             AbstractDownloadMirrorInfo mirror;
             mirror.source.url = QUrl(QStringLiteral("https://mirror.invalid/f1.bin"));
             r.rarelySet.edit().mirrors.append(mirror);
             r.source.rarelySet.edit().customData.insert(QStringLiteral("k"), 7);
         },
         4},
        {"resume data changed in a copy that shared it", [](auto& r) { r.resumeData[QStringLiteral("wwwSize")] = qint64(8192); }, 1},
        {"emptied resume data", [](auto& r) { r.resumeData.clear(); }, 1},
        {"a row whose last one is no longer kept: its parts not left empty",
         [](auto& r) { r.title = QStringLiteral("after the others"); }, 6, true},
    };
    for (const Step& step : steps) {
        if (step.afterOthers)
            others();
        step.change(record);
        rig.keeper->update(1, record);
        const quint64 made = writer.blobsMadeCount();
        write({{1, rig.keeper->infoRef(1, true), false}});
        QVERIFY2(writer.blobsMadeCount() - made == step.blobsMade,
                 qPrintable(QStringLiteral("%1: %2").arg(step.what).arg(writer.blobsMadeCount() - made)));
        const QVariantList fresh = rig.reader->row(1, record);
        const QVariantList stored = storedColumns();
        QVERIFY2(stored.size() == fresh.size(), step.what);
        for (int i = 0; i < fresh.size(); ++i) {
            const QVariant& want = fresh.at(i);
            const bool null = !want.isValid() || (want.typeId() == QMetaType::QString && want.toString().isNull())
                || (want.typeId() == QMetaType::QByteArray && want.toByteArray().isNull());
            const QByteArray where = QByteArray(step.what) + ": " + DownloadsSqlColumns::Names[i];
            if (null)
                QVERIFY2(stored.at(i).isNull(), where.constData());
            else if (want.typeId() == QMetaType::QByteArray)
                QVERIFY2(stored.at(i).toByteArray() == want.toByteArray(), where.constData());
            else
                QVERIFY2(stored.at(i).toString() == want.toString(), where.constData());
        }
        const auto read = rig.reader->loadAll().value(1);
        QVERIFY2(read && *read == record, step.what);
    }
}

QTEST_GUILESS_MAIN(TestDownloadsWriterThread)
#include "tst_downloadswriterthread.moc"
