// The per-download auto-start allowance over the real keepers, locks manager,
// run-time flags tracker, forbidden storages and single-download helper.
#include "abstractdownloadsisautostartallowedmanager.h"
#include "abstractdownloadsruntimeinfosflagstracker.h"
#include "downloadslocksmanager.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "qt/misc/qtforbiddenstoragesmanager.h"
#include "qtappdefaultlogger.h"
#include "qtapplogger.h"
#include "testlogcapture.h"
#include "treatdownloadwithchildrenassingledownload_helper.h"

#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

constexpr quint64 kAllowFinal = 0x1;
constexpr quint64 kAllowAuto = 0x4;
constexpr quint64 kAllowChecked = 0x2;
constexpr quint64 kAllowMissing = 0x4;

struct AllowanceRig
{
    AllowanceRig()
    {
        QtAppDefaultLogger::instance()->setVerbosityLevel(4);
        manager = std::make_unique<AbstractDownloadsIsAutoStartAllowedManager>(infos, runTime, locks, flags2,
                                                                               storages, single);
    }
    quint64 bits(qint64 id) const { return runTime->info(id).flags & AbstractDownloadsIsAutoStartAllowedManager::OwnBits; }

    QSharedPointer<AbstractDownloadsInfosKeeper> infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTime =
        QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
    QSharedPointer<DownloadsLocksManager> locks = QSharedPointer<DownloadsLocksManager>::create();
    QSharedPointer<AbstractDownloadsRunTimeInfosFlagsTracker> flags2 =
        QSharedPointer<AbstractDownloadsRunTimeInfosFlagsTracker>::create(runTime);
    QSharedPointer<QtForbiddenStoragesManager> storages = QSharedPointer<QtForbiddenStoragesManager>::create();
    QSharedPointer<TreatDownloadWithChildrenAsSingleDownload_Helper> single =
        QSharedPointer<TreatDownloadWithChildrenAsSingleDownload_Helper>::create(infos);
    std::unique_ptr<AbstractDownloadsIsAutoStartAllowedManager> manager;
};

AbstractDownloadPersistentInfo allowanceRecord(quint64 flags, bool error = false, bool onDisk = false)
{
    AbstractDownloadPersistentInfo info;
    info.moduleUid = QStringLiteral("fake");
    info.flags = flags;
    if (error)
        info.lastError = AbstractError(404, "HttpError", "test");
    if (onDisk)
        info.destination = {DdtFolder, QStringLiteral("/tmp/allowance"), {}};
    return info;
}

} // namespace

class TestAutoStartAllowance : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_log = std::make_unique<TestLogCapture>(); }
    void cleanupTestCase() { m_log.reset(); }

    // One download per row: its addition alone decides nothing; its first
    // change of record does.
    void decisionTable_data()
    {
        QTest::addColumn<quint64>("flags");
        QTest::addColumn<bool>("error");
        QTest::addColumn<bool>("onDisk");
        QTest::addColumn<quint64>("runTimeFlags");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("storageForbidden");
        QTest::addColumn<quint64>("expected");

        QTest::newRow("allowed") << kAllowAuto << false << false << quint64(0) << false << false << quint64(0x4600);
        QTest::newRow("paused") << quint64(0) << false << false << quint64(0) << false << false << quint64(0x4000);
        QTest::newRow("paused, locked, on a forbidden storage, files missing")
            << kAllowFinal << false << true << (kAllowChecked | kAllowMissing) << true << true << quint64(0x4000);
        QTest::newRow("error") << kAllowAuto << true << false << quint64(0) << false << false << quint64(0x4400);
        QTest::newRow("error and locked: the lock is not looked at")
            << kAllowAuto << true << false << quint64(0) << true << false << quint64(0x4400);
        QTest::newRow("locked: files not looked at")
            << (kAllowAuto | kAllowFinal) << false << true << quint64(0) << true << false << quint64(0xC000);
        QTest::newRow("on disk, files never looked for")
            << (kAllowAuto | kAllowFinal) << false << true << quint64(0) << false << false << quint64(0x8000);
        QTest::newRow("on disk, all files missing")
            << (kAllowAuto | kAllowFinal) << false << true << (kAllowChecked | kAllowMissing) << false << false
            << quint64(0xC000);
        QTest::newRow("on disk, files there") << (kAllowAuto | kAllowFinal) << false << true << kAllowChecked << false
                                              << false << quint64(0x4600);
        QTest::newRow("not final: files not looked at")
            << kAllowAuto << false << true << quint64(0) << false << false << quint64(0x4600);
        QTest::newRow("storage forbidden") << kAllowAuto << false << false << quint64(0) << false << true
                                           << quint64(0xC000);
    }
    void decisionTable()
    {
        QFETCH(quint64, flags);
        QFETCH(bool, error);
        QFETCH(bool, onDisk);
        QFETCH(quint64, runTimeFlags);
        QFETCH(bool, locked);
        QFETCH(bool, storageForbidden);
        QFETCH(quint64, expected);

        AllowanceRig rig;
        const qint64 id = 7;
        rig.runTime->updateFlags(id, runTimeFlags, runTimeFlags);
        rig.runTime->setStorageId(id, 3);
        if (locked)
            QVERIFY(rig.locks->lock(id, QStringLiteral("moveFiles"), false) > 0);
        if (storageForbidden)
            rig.storages->forbidStorage(3, true);
        const AbstractDownloadPersistentInfo record = allowanceRecord(flags, error, onDisk);
        rig.infos->add(id, record);
        QCOMPARE(rig.bits(id), quint64(0));
        rig.infos->update(id, record);
        QCOMPARE(rig.bits(id), expected);
        // Bits outside the allowance's own stay as they were.
        QCOMPARE(rig.runTime->info(id).flags & ~AbstractDownloadsIsAutoStartAllowedManager::OwnBits, runTimeFlags);
    }

    // Added and never changed: undecided until its run-time flags change
    // outside the allowance bits.
    void additionWaitsForAFlagsChange()
    {
        AllowanceRig rig;
        rig.infos->add(5, allowanceRecord(kAllowAuto));
        QVERIFY(!rig.runTime->contains(5));
        rig.runTime->changeFlags(5, AbstractDownloadsIsAutoStartAllowedManager::AutoStartForbidden, BfumAdd, false);
        QCOMPARE(rig.bits(5), AbstractDownloadsIsAutoStartAllowedManager::AutoStartForbidden);
        rig.runTime->changeFlags(5, 0x10, BfumAdd, false);
        QCOMPARE(rig.bits(5), quint64(0x4600));
    }

    // Pending until the missing-files check: its flag change outside the
    // allowance bits decides the download again.
    void filesCheckLaterDecidesAgain()
    {
        AllowanceRig rig;
        rig.infos->add(4, allowanceRecord(kAllowAuto | kAllowFinal, false, true));
        rig.infos->update(4, allowanceRecord(kAllowAuto | kAllowFinal, false, true));
        QCOMPARE(rig.bits(4), quint64(0x8000));
        QVERIFY(m_log->text().contains(
            "[AbstractDownloadsIsAutoStartAllowedManager]: skipping 4(no AllFilesMissingCheckPerformed)"));
        rig.runTime->changeFlags(4, kAllowChecked, BfumAdd, false);
        QCOMPARE(rig.bits(4), quint64(0x4600));
        // A lock released later: decided again with its lock.
        const qint64 lockId = rig.locks->lock(4, QStringLiteral("moveFiles"), false);
        QCOMPARE(rig.bits(4), quint64(0xC000));
        rig.locks->unlock(4, lockId);
        QCOMPARE(rig.bits(4), quint64(0x4600));
    }

    // A parent treated as one download with its children: a forbidden child
    // forbids the parent; a child whose decision is pending does not.
    void parentFollowsItsChildren()
    {
        AllowanceRig rig;
        auto parent = allowanceRecord(kAllowAuto | 0x100);
        parent.rarelySet.edit().childrenDownloadsIds = {11, 12};
        auto child = allowanceRecord(kAllowAuto | kAllowFinal, false, true);
        child.parentDownloadId = 10;
        rig.runTime->updateFlags(11, kAllowChecked, kAllowChecked);
        rig.infos->add({11, 12, 10}, {child, child, parent});
        for (qint64 id : {11, 12, 10})
            rig.infos->update(id, id == 10 ? parent : child);
        // 12 waits for its files check (0x8000 alone) and does not block.
        QCOMPARE(rig.bits(12), quint64(0x8000));
        QCOMPARE(rig.bits(11), quint64(0x4600));
        QCOMPARE(rig.bits(10), quint64(0x4600));

        // 11's files go missing: 11 and then its parent are forbidden.
        rig.runTime->changeFlags(11, kAllowMissing, BfumAdd, false);
        QCOMPARE(rig.bits(11), quint64(0xC000));
        QCOMPARE(rig.bits(10), quint64(0xC000));
        rig.runTime->changeFlags(11, kAllowMissing, BfumClear, false);
        QCOMPARE(rig.bits(10), quint64(0x4600));
    }

    // A decided download is decided again when a bit its answer reads moves,
    // not when a files operation's bit does; one without a checked answer
    // takes its answer at any change.
    void onlyTheBitsItReadsDecideAgain_data()
    {
        QTest::addColumn<bool>("decidedFirst");
        QTest::addColumn<quint64>("bit");
        QTest::addColumn<quint64>("decisions");
        QTest::addColumn<quint64>("answer");
        const quint64 filesOperation = AbstractDownloadRunTimeInfo::PerformingFilesOperations;
        QTest::newRow("decided, a files operation") << true << filesOperation << quint64(0) << quint64(0x4600);
        QTest::newRow("decided, its files gone") << true << kAllowMissing << quint64(1) << quint64(0xC000);
        QTest::newRow("undecided, a files operation") << false << filesOperation << quint64(1) << quint64(0x4600);
    }
    void onlyTheBitsItReadsDecideAgain()
    {
        QFETCH(bool, decidedFirst);
        QFETCH(quint64, bit);
        QFETCH(quint64, decisions);
        QFETCH(quint64, answer);
        AllowanceRig rig;
        const auto record = allowanceRecord(kAllowAuto | kAllowFinal, false, true);
        rig.runTime->updateFlags(6, kAllowChecked, kAllowChecked);
        rig.infos->add(6, record);
        if (decidedFirst) {
            rig.infos->update(6, record);
            QCOMPARE(rig.bits(6), quint64(0x4600));
        }
        const quint64 before = rig.manager->flagsDecisionsCount();
        rig.runTime->changeFlags(6, bit, BfumAdd, false);
        QCOMPARE(rig.manager->flagsDecisionsCount() - before, decisions);
        QCOMPARE(rig.bits(6), answer);
    }

    // A download gone before its decision: one "(removed)" line, no record written.
    void removedDownloadIsSkipped()
    {
        AllowanceRig rig;
        const qint64 lockId = rig.locks->lock(99, QStringLiteral("moveFiles"), false);
        QVERIFY(lockId > 0);
        QVERIFY(m_log->text().contains("[AbstractDownloadsIsAutoStartAllowedManager]: skipping 99(removed)"));
        QVERIFY(!rig.runTime->contains(99));
    }

    // Records already held when it is made are decided at once; a reset of the
    // run-time keeper decides all again.
    void existingRecordsAndResets()
    {
        auto infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
        infos->add({1, 2}, {allowanceRecord(kAllowAuto), allowanceRecord(0)});
        AllowanceRig rig;
        rig.manager.reset();
        rig.infos = infos;
        rig.manager = std::make_unique<AbstractDownloadsIsAutoStartAllowedManager>(
            rig.infos, rig.runTime, rig.locks, rig.flags2, rig.storages, rig.single);
        QCOMPARE(rig.bits(1), quint64(0x4600));
        QCOMPARE(rig.bits(2), quint64(0x4000));
        rig.runTime->reset({});
        QCOMPARE(rig.bits(1), quint64(0x4600));
    }

    // A whole pass reads the answers it gave children before their parent,
    // in the parent's run of decisions and in an earlier one, even with no
    // flags tracker to decide the parent again after them.
    void aPassReadsTheChildrensNewAnswers_data()
    {
        QTest::addColumn<qint64>("lockedChild");
        QTest::newRow("child in the parent's run") << qint64(599);
        QTest::newRow("child in an earlier run") << qint64(5);
    }
    void aPassReadsTheChildrensNewAnswers()
    {
        QFETCH(qint64, lockedChild);
        AllowanceRig rig;
        rig.manager.reset();
        rig.manager = std::make_unique<AbstractDownloadsIsAutoStartAllowedManager>(
            rig.infos, rig.runTime, rig.locks, nullptr, rig.storages, rig.single);
        AbstractDownloadsInfosKeeper::InfosHash hash;
        for (qint64 id = 1; id <= 600; ++id) {
            auto record = allowanceRecord(kAllowAuto);
            if (id == 600) {
                record.flags |= TreatDownloadWithChildrenAsSingleDownload_Helper::SingleDownloadFlag;
                record.rarelySet.edit().childrenDownloadsIds = {5, 599};
            } else if (id == 5 || id == 599) {
                record.parentDownloadId = 600;
            }
            hash.insert(id, QSharedPointer<AbstractDownloadPersistentInfo>::create(record));
        }
        rig.infos->reset(hash);
        QCOMPARE(rig.bits(600), quint64(0x4600));
        QVERIFY(rig.locks->lock(lockedChild, QStringLiteral("moveFiles"), false) > 0);
        QCOMPARE(rig.bits(lockedChild), quint64(0xC000));
        // The lock was decided alone; the parent waits for the next pass.
        QCOMPARE(rig.bits(600), quint64(0x4600));
        rig.runTime->reset({});
        QCOMPARE(rig.bits(lockedChild), quint64(0xC000));
        QCOMPARE(rig.bits(600), quint64(0xC000));
    }

    // Passes over a library longer than a run of decisions (the start's, then
    // a files check of many): each download ends as its own decision alone
    // leaves it, and the start's held-back pass announces each once. Parents
    // count as one download with children listed before and after them, in
    // the same run and in others.
    void longPassesEndAsEachDownloadsOwnDecision()
    {
        AllowanceRig rig;
        constexpr qint64 count = 1500;
        QList<qint64> ids;
        QList<AbstractDownloadPersistentInfo> records;
        QList<std::pair<qint64, int>> storages;
        for (qint64 id = 1; id <= count; ++id) {
            const bool onDisk = id % 3 == 0;
            auto record = allowanceRecord(id % 7 == 0 ? 0 : kAllowAuto | (onDisk ? kAllowFinal : 0), id % 11 == 0,
                                          onDisk);
            // Every 100th a parent of the two before it and of one 600 on
            // (another run); its children on disk as every third is.
            if (id % 100 == 0 && id + 600 <= count) {
                record.flags |= TreatDownloadWithChildrenAsSingleDownload_Helper::SingleDownloadFlag;
                record.rarelySet.edit().childrenDownloadsIds = {id - 2, id - 1, id + 600};
            }
            if (id % 100 == 98 || id % 100 == 99 || (id > 600 && (id - 600) % 100 == 0 && id - 600 + 600 <= count))
                record.parentDownloadId = id % 100 == 0 ? id - 600 : id - id % 100 + 100;
            ids << id;
            records << record;
            storages.append({id, int(id % 5)});
        }
        for (qint64 id : {qint64(298), qint64(1301), qint64(702)})
            QVERIFY(rig.locks->lock(id, QStringLiteral("moveFiles"), false) > 0);
        rig.storages->forbidStorage(4, true);

        // As the engine starts: the run-time keeper held back while the
        // records come and the files check marks those on disk.
        QSignalSpy changed(rig.runTime.data(), &AbstractDownloadsRunTimeInfosKeeper::changed);
        QSignalSpy added(rig.runTime.data(), &AbstractDownloadsRunTimeInfosKeeper::added);
        rig.runTime->suspendNotifications();
        rig.runTime->setStorageIds(storages);
        AbstractDownloadsInfosKeeper::InfosHash hash;
        for (qsizetype i = 0; i < ids.size(); ++i)
            hash.insert(ids[i], QSharedPointer<AbstractDownloadPersistentInfo>::create(records[i]));
        rig.infos->reset(hash);
        QList<qint64> made, moved;
        for (qint64 id = 3; id <= count; id += 3)
            rig.runTime->updateFlags(id, kAllowChecked | (id % 9 == 0 ? kAllowMissing : 0), kAllowChecked | kAllowMissing,
                                     made, moved);
        rig.runTime->announceChanges(made, moved);
        rig.runTime->resumeNotifications();

        const auto announcedOnce = [](const QSignalSpy& spy) {
            QList<qint64> all;
            for (const auto& call : spy)
                all += call.at(0).value<QList<qint64>>();
            return QSet<qint64>(all.cbegin(), all.cend()).size() == all.size();
        };
        const auto check = [&](const char* when) {
            QHash<qint64, quint64> afterPass;
            for (qint64 id : ids)
                afterPass.insert(id, rig.bits(id));
            // Deciding each alone again, parents after their children, moves nothing.
            QSignalSpy again(rig.runTime.data(), &AbstractDownloadsRunTimeInfosKeeper::changed);
            for (qint64 id : ids)
                rig.infos->notifyChangedOutside({id}, false);
            for (qint64 id : ids) {
                if (rig.bits(id) != afterPass.value(id))
                    QFAIL(qPrintable(QStringLiteral("%1: %2 had %3, decides %4 alone")
                                         .arg(when)
                                         .arg(id)
                                         .arg(afterPass.value(id), 0, 16)
                                         .arg(rig.bits(id), 0, 16)));
            }
            QCOMPARE(again.count(), 0);
        };
        QVERIFY(announcedOnce(added));
        QVERIFY(announcedOnce(changed));
        check("start");
        // Some answers of each kind, so that the check above is not of a library all alike.
        QCOMPARE(rig.bits(298), quint64(0xC000)); // locked
        QCOMPARE(rig.bits(300), quint64(0xC000)); // its child 298 forbidden
        QCOMPARE(rig.bits(18), quint64(0xC000));  // its files missing
        QCOMPARE(rig.bits(4), quint64(0xC000));   // a forbidden storage
        QCOMPARE(rig.bits(7), quint64(0x4000));   // not allowed
        QCOMPARE(rig.bits(22), quint64(0x4400));  // an error
        QCOMPARE(rig.bits(1), quint64(0x4600));

        // The files of every ninth found again and those of the others gone.
        changed.clear();
        made.clear();
        moved.clear();
        for (qint64 id = 3; id <= count; id += 3)
            rig.runTime->updateFlags(id, id % 9 == 0 ? 0 : kAllowMissing, kAllowMissing, made, moved);
        rig.runTime->announceChanges(made, moved);
        check("files checked again");
        QCOMPARE(rig.bits(18), quint64(0x4600));
        QCOMPARE(rig.bits(3), quint64(0xC000));
    }

private:
    std::unique_ptr<TestLogCapture> m_log;
};

QTEST_GUILESS_MAIN(TestAutoStartAllowance)
#include "tst_autostartallowance.moc"
