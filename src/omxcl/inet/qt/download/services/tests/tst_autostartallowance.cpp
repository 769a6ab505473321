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

private:
    std::unique_ptr<TestLogCapture> m_log;
};

QTEST_GUILESS_MAIN(TestAutoStartAllowance)
#include "tst_autostartallowance.moc"
