#include "abstractdownloadsmtopshelper.h"
#include "abstractdownloadsruntimeinfosflagstracker.h"
#include "abstractdownloadswithmissingfilesmanager.h"
#include "downloadslocksmanager.h"
#include "managerrig.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "testfiles.h"
#include "testlogcapture.h"

#include <QFile>
#include <QMap>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <functional>
#include <future>
#include <numeric>

namespace {
constexpr quint64 kMfChecked = AbstractDownloadsWithMissingFilesManager::AllFilesMissingCheckPerformed;
constexpr quint64 kMfMissing = AbstractDownloadsWithMissingFilesManager::AllFilesMissing;
constexpr qint64 kMfDay = 86400;

// The engine's objects around the manager, on a real database file; every
// start of the manager is a new run of the program on the same file.
struct MfRig
{
    QTemporaryDir dir;
    int opened = 0;
    ManagerRig rig;
    QDateTime clock = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTime;
    QSharedPointer<AbstractDownloadsRunTimeInfosFlagsTracker> flags;
    std::unique_ptr<AbstractDownloadsWithMissingFilesManager> missing;

    explicit MfRig(const QList<qint64>& ids)
    {
        for (qint64 id : ids)
            rig.store(id, ManagerRig::record());
        rig.start();
    }
    QSharedPointer<MultiThreadedSqlDatabaseManager> open()
    {
        auto db = QSharedPointer<MultiThreadedSqlDatabaseManager>::create(dir.filePath("db.sqlite"),
                                                                         QString("missingtest%1").arg(++opened));
        db->openDatabase();
        return db;
    }
    // `beforeStart` sees the new run-time keeper before the manager fills it.
    AbstractDownloadsWithMissingFilesManager& startManager(const std::function<void()>& beforeStart = {})
    {
        missing.reset();
        runTime = QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
        flags = QSharedPointer<AbstractDownloadsRunTimeInfosFlagsTracker>::create(runTime);
        if (beforeStart)
            beforeStart();
        missing = std::make_unique<AbstractDownloadsWithMissingFilesManager>(rig.infos, runTime, flags, rig.manager,
                                                                             open(), nullptr, [this] { return clock; });
        return *missing;
    }
    void report(qint64 id, quint64 bits) { runTime->updateFlags(id, bits, kMfChecked | kMfMissing); }
    // A new run in which every one of `ids` is found missing, and the first save.
    void startWithAllMissing(const QList<qint64>& ids)
    {
        startManager();
        for (qint64 id : ids)
            report(id, kMfChecked | kMfMissing);
        save();
    }
    void save()
    {
        QVERIFY(missing->saveTimer()->isActive());
        QCOMPARE(missing->saveTimer()->interval(), 1000);
        missing->saveTimer()->stop();
        QVERIFY(QMetaObject::invokeMethod(missing.get(), "saveChanges"));
    }
    QMap<qint64, qint64> rows()
    {
        auto db = open();
        auto [q, ok] = db->createQuery("SELECT downloadId, missingFilesSince FROM downloadsWithMissingFilesStats");
        QMap<qint64, qint64> result;
        if (ok && q.exec()) {
            while (q.next())
                result.insert(q.value(0).toLongLong(), q.value(1).toLongLong());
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

// A locks manager that holds a worker's first question until the test has
// done what is to happen "meanwhile".
class MfGatedLocks : public DownloadsLocksManager
{
public:
    QSemaphore inCheck;
    QSemaphore goOn;
    std::atomic<bool> gate{false};
    bool isLocked(qint64 id) override
    {
        const bool locked = DownloadsLocksManager::isLocked(id);
        if (QThread::currentThread() != thread() && gate.exchange(false)) {
            inCheck.release();
            goOn.acquire();
        }
        return locked;
    }
};

struct MfHelperRig
{
    QTemporaryDir dir;
    QSharedPointer<AbstractDownloadsInfosKeeper> infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTime =
        QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsRunTimeInfosFlagsTracker> flags =
        QSharedPointer<AbstractDownloadsRunTimeInfosFlagsTracker>::create(runTime);
    QSharedPointer<MfGatedLocks> locks = QSharedPointer<MfGatedLocks>::create();
    AbstractDownloadsMtOpsHelper helper{infos, runTime, flags, locks};

    void add(qint64 id, const QStringList& created, const QStringList& notCreated = {})
    {
        AbstractDownloadPersistentInfo info = ManagerRig::record();
        info.destination.type = DdtFolder;
        info.destination.path = dir.path();
        for (const QString& name : created + notCreated) {
            AbstractDownloadFileInfo file;
            file.path = name;
            if (created.contains(name))
                file.flags = AbstractDownloadFileInfo::FileCreated;
            info.files.append(file);
        }
        infos->add(id, info);
    }
    // The check as the tracker's worker makes it.
    std::pair<bool, bool> checkInWorker(qint64 id, const std::function<void()>& meanwhile = {})
    {
        locks->gate = bool(meanwhile);
        auto result = std::async(std::launch::async, [this, id] {
            bool allMissing = false;
            const bool valid = helper.checkAllFilesMissing(id, &allMissing);
            return std::make_pair(valid, allMissing);
        });
        if (meanwhile) {
            locks->inCheck.acquire();
            meanwhile();
            locks->goOn.release();
        }
        return result.get();
    }
};
} // namespace

class TestMissingFiles : public QObject
{
    Q_OBJECT
private slots:
    void firstDateSurvivesRestarts()
    {
        MfRig t({1, 2});
        QVERIFY(t.rig.manager->animateDownload(1));
        t.startManager();
        QCOMPARE(t.missing->checkTimer()->interval(), 3600000);
        QVERIFY(!t.missing->saveTimer()->isActive());
        const QDateTime first = t.clock;
        t.report(1, kMfChecked | kMfMissing);
        QVERIFY(!t.rig.pack->download(1)); // its live object is released
        QVERIFY(t.rig.infos->contains(1));  // the record stays
        t.report(2, kMfMissing);            // not checked yet: not counted
        t.save();
        QCOMPARE(t.rows(), (QMap<qint64, qint64>{{1, first.toSecsSinceEpoch()}}));

        // Next run, ten days on: the download is missing from the start and
        // the tracker's confirmation keeps the first date.
        t.clock = t.clock.addDays(10);
        t.startManager();
        QCOMPARE(t.runTime->info(1).flags, kMfMissing);
        t.report(1, kMfChecked | kMfMissing);
        QCOMPARE(t.missing->missingSince(1), first);
        // Read without the local zone's rules, which cost every stored row at each start.
        QCOMPARE(t.missing->missingSince(1).timeSpec(), Qt::UTC);
        QVERIFY(!t.missing->saveTimer()->isActive());
        QCOMPARE(t.rows(), (QMap<qint64, qint64>{{1, first.toSecsSinceEpoch()}}));

        // Back on disk: the row goes.
        t.report(1, kMfChecked);
        t.save();
        QVERIFY(t.rows().isEmpty());
    }

    // The rows of an earlier run reach the run-time records in one
    // announcement: one signal per row went to every listener at each start.
    void storedRowsAreAnnouncedTogether()
    {
        QList<qint64> ids(300);
        std::iota(ids.begin(), ids.end(), 1);
        MfRig t(ids);
        t.startWithAllMissing(ids);
        QCOMPARE(t.rows().size(), 300);

        QList<qsizetype> sizes;
        QObject context;
        t.startManager([&] {
            const auto note = [&](const QList<qint64>& got) { sizes << got.size(); };
            connect(t.runTime.data(), &AbstractDownloadsRunTimeInfosKeeper::added, &context, note);
            connect(t.runTime.data(), &AbstractDownloadsRunTimeInfosKeeper::changed, &context, note);
        });
        QCOMPARE(sizes, QList<qsizetype>{300});
        QCOMPARE(t.runTime->info(1).flags, kMfMissing);
        QCOMPARE(t.runTime->info(300).flags, kMfMissing);

        // Records made before, one in three with a bit of another's: that bit
        // stays, the others' records are made, each told once, in id order.
        constexpr quint64 otherBit = quint64(1) << 40;
        QList<QList<qint64>> told;
        quint64 movedBits = 0;
        t.startManager([&] {
            for (qint64 id = 3; id <= 300; id += 3)
                t.runTime->updateFlags(id, otherBit, otherBit);
            connect(t.runTime.data(), &AbstractDownloadsRunTimeInfosKeeper::added, &context,
                    [&](const QList<qint64>& got) { told << got; });
            connect(t.runTime.data(), &AbstractDownloadsRunTimeInfosKeeper::changed, &context,
                    [&](const QList<qint64>& got, quint64 moved) {
                        told << got;
                        movedBits |= moved;
                    });
        });
        QCOMPARE(told.size(), 2);
        QCOMPARE(told[0].size(), 200);
        QCOMPARE(told[1].size(), 100);
        QVERIFY(std::is_sorted(told[0].cbegin(), told[0].cend()));
        QVERIFY(std::is_sorted(told[1].cbegin(), told[1].cend()));
        QVERIFY(movedBits & kMfMissing);
        for (qint64 id = 1; id <= 300; ++id)
            QCOMPARE(t.runTime->info(id).flags, id % 3 ? kMfMissing : kMfMissing | otherBit);
    }

    void vanishingAndReturningWithinASecondLeavesNoRow()
    {
        MfRig t({1});
        t.startManager();
        t.report(1, kMfChecked | kMfMissing);
        t.report(1, kMfChecked);
        t.save();
        QVERIFY(t.rows().isEmpty());
        QVERIFY(!t.missing->missingSince(1).isValid());
    }

    // Many changes at once (a start over downloads whose files are all gone)
    // are written a batch of rows per transaction with a short pause between
    // them, so that another thread's write is not held up for the whole pass;
    // each batch is committed (read here on another connection), the state at
    // each batch's write counts, and ids that came in any order go in theirs.
    void largeSaveGoesInBatches()
    {
        constexpr qint64 batch = AbstractDownloadsWithMissingFilesManager::SaveBatchRows;
        QList<qint64> ids;
        for (qint64 id = 1; id <= 2 * batch + 200; ++id)
            ids.append(id);
        MfRig t(ids);
        // Found missing from the last to the first, then every one again.
        QList<qint64> reported(ids.crbegin(), ids.crend());
        t.startWithAllMissing(reported + ids);
        QList<qint64> firstBatch = t.rows().keys();
        QCOMPARE(firstBatch, ids.first(batch));
        QVERIFY(t.missing->saveTimer()->isActive());
        QCOMPARE(t.missing->saveTimer()->interval(), 5);

        // Files back before their row's batch: no row for them.
        const qint64 back = batch + 7;
        t.report(back, kMfChecked);
        QVERIFY(QTest::qWaitFor([&] { return !t.missing->saveTimer()->isActive(); }, 5000));
        const QMap<qint64, qint64> rows = t.rows();
        QCOMPARE(rows.size(), ids.size() - 1);
        QVERIFY(!rows.contains(back));
        // A later single change waits the usual second again.
        t.report(firstBatch.first(), kMfChecked);
        t.save();
        QVERIFY(!t.rows().contains(firstBatch.first()));
    }

    // A stop between the batches of a large save still stores every row.
    void stopBetweenBatchesKeepsEveryRow()
    {
        QList<qint64> ids(AbstractDownloadsWithMissingFilesManager::SaveBatchRows + 200);
        std::iota(ids.begin(), ids.end(), 1);
        MfRig t(ids);
        t.startWithAllMissing(ids);
        QCOMPARE(t.rows().size(), AbstractDownloadsWithMissingFilesManager::SaveBatchRows);
        t.report(ids.first(), kMfChecked); // back: its row goes too
        t.missing.reset();
        const QMap<qint64, qint64> rows = t.rows();
        QCOMPARE(rows.size(), ids.size() - 1);
        QVERIFY(!rows.contains(ids.first()));
        QCOMPARE(rows.value(ids.last()), t.clock.toSecsSinceEpoch());
    }

    // Rows of gone downloads are deleted; dates that are not above 0 or lie
    // in the future count from now, so a damaged row never removes early.
    void damagedOrStaleRowsAtStart()
    {
        MfRig t({1, 2, 3, 4, 5});
        t.startManager();
        const qint64 now = t.clock.toSecsSinceEpoch();
        QVERIFY(t.exec(QString("INSERT INTO downloadsWithMissingFilesStats VALUES (1, %1)").arg(now - 3 * kMfDay)));
        QVERIFY(t.exec("INSERT INTO downloadsWithMissingFilesStats VALUES (2, 0)"));
        QVERIFY(t.exec("INSERT INTO downloadsWithMissingFilesStats VALUES (3, -5)"));
        QVERIFY(t.exec(QString("INSERT INTO downloadsWithMissingFilesStats VALUES (4, %1)").arg(now + 400 * kMfDay)));
        QVERIFY(t.exec("INSERT INTO downloadsWithMissingFilesStats VALUES (5, 'yesterday')"));
        QVERIFY(t.exec("INSERT INTO downloadsWithMissingFilesStats VALUES (99, 12345)"));

        TestLogCapture log;
        t.clock = t.clock.addDays(40);
        t.startManager();
        t.missing->setEnabled(true);
        const qint64 later = t.clock.toSecsSinceEpoch();
        QCOMPARE(log.text().count("is not valid, counting from now"), 4);
        t.save();
        QMap<qint64, qint64> expected{{2, later}, {3, later}, {4, later}, {5, later}};
        QCOMPARE(t.rows(), expected);
        // Only the one genuinely old enough went.
        QVERIFY(!t.rig.infos->contains(1));
        for (qint64 id : {2, 3, 4, 5})
            QVERIFY(t.rig.infos->contains(id));
    }

    void removalAfterThirtyDaysWhenSwitchedOn()
    {
        MfRig t({1, 2, 3});
        t.startManager();
        const qint64 now = t.clock.toSecsSinceEpoch();
        QVERIFY(t.exec(QString("INSERT INTO downloadsWithMissingFilesStats VALUES (1, %1)").arg(now - 31 * kMfDay)));
        QVERIFY(t.exec(QString("INSERT INTO downloadsWithMissingFilesStats VALUES (2, %1)").arg(now - 29 * kMfDay)));

        TestLogCapture log;
        t.startManager();
        QCoreApplication::processEvents(); // the check queued at start: switched off, nothing goes
        QVERIFY(t.rig.infos->contains(1) && t.rig.infos->contains(2));
        t.missing->setEnabled(true);
        QVERIFY(!t.rig.infos->contains(1));
        QVERIFY(t.rig.infos->contains(2) && t.rig.infos->contains(3));
        QVERIFY(log.text().contains("[AbstractDownloadsManager]: removing 1 downloads (missing files)"));
        t.save();
        QCOMPARE(t.rows().keys(), QList<qint64>{2});

        // The hourly check takes the other once it is old enough.
        t.clock = t.clock.addSecs(kMfDay - 1);
        t.missing->checkForTooOldEntries();
        QVERIFY(t.rig.infos->contains(2));
        t.clock = t.clock.addSecs(1);
        t.missing->checkForTooOldEntries();
        QVERIFY(!t.rig.infos->contains(2));
        QVERIFY(t.rig.infos->contains(3));
    }

    void checkOfFilesFromAWorkerThread()
    {
        MfHelperRig h;
        writeFile(h.dir.filePath("kept.bin"), "k");
        h.add(1, {"a.bin", "sub/b.bin"});
        h.add(2, {"a.bin", "kept.bin"});
        h.add(3, {}, {"kept.bin", "never.bin"});
        // A link whose target is gone is still a file of the download's.
        QVERIFY(QFile::link(h.dir.filePath("nowhere.bin"), h.dir.filePath("link.bin")));
        h.add(5, {"link.bin", "a.bin"});
        AbstractDownloadPersistentInfo inMemory = ManagerRig::record();
        inMemory.files.append(AbstractDownloadFileInfo());
        inMemory.files.last().flags = AbstractDownloadFileInfo::FileCreated;
        inMemory.files.last().path = "gone.bin";
        h.infos->add(4, inMemory);
        using Result = std::pair<bool, bool>;
        QCOMPARE(h.checkInWorker(1), Result(true, true));
        QCOMPARE(h.checkInWorker(2), Result(true, false));
        QCOMPARE(h.checkInWorker(3), Result(true, false)); // nothing was ever created
        QCOMPARE(h.checkInWorker(4), Result(true, false)); // not on disk at all
        QCOMPARE(h.checkInWorker(5), Result(true, false));
        QCOMPARE(h.checkInWorker(77), Result(true, false)); // unknown

        // Locked, or working on its files, at the start of the check.
        const qint64 lockId = h.locks->lock(1, "renameFiles", false);
        QCOMPARE(h.checkInWorker(1).first, false);
        QVERIFY(h.locks->unlock(1, lockId));
        h.runTime->updateFlags(1, AbstractDownloadsMtOpsHelper::PerformingFilesOperations, 0x100);
        QCOMPARE(h.checkInWorker(1).first, false);
        h.runTime->updateFlags(1, 0, 0x100);
        QCOMPARE(h.checkInWorker(1), Result(true, true));
    }

    void checkTurnsInvalidWhenTheDownloadIsTakenMeanwhile()
    {
        MfHelperRig h;
        h.add(1, {"a.bin"});
        // Locked while the worker looks: the Network thread takes a lock.
        QCOMPARE(h.checkInWorker(1, [&] { h.locks->lock(1, "moveFiles", false); }).first, false);
        h.locks->unlock(1, 1);
        // A lock taken and given back meanwhile, with the record changed by its task.
        QCOMPARE(h.checkInWorker(1,
                                 [&] {
                                     const qint64 id = h.locks->lock(1, "renameFiles", false);
                                     h.infos->notifyChangedOutside({1}, true);
                                     h.locks->unlock(1, id);
                                 })
                     .first,
                 false);
        // File operations started meanwhile.
        QCOMPARE(h.checkInWorker(1,
                                 [&] {
                                     h.runTime->updateFlags(1, AbstractDownloadsMtOpsHelper::PerformingFilesOperations,
                                                            0x100);
                                     h.runTime->updateFlags(1, 0, 0x100);
                                 })
                     .first,
                 false);
        // A second check of the same download while one runs is refused at once.
        QCOMPARE(h.checkInWorker(1,
                                 [&] {
                                     bool allMissing = false;
                                     QVERIFY(!h.helper.checkAllFilesMissing(1, &allMissing));
                                 }),
                 std::make_pair(true, true));
        QCOMPARE(h.checkInWorker(1), std::make_pair(true, true));
    }
};

QTEST_GUILESS_MAIN(TestMissingFiles)
#include "tst_missingfiles.moc"
