/*
 * Checks how a downloads stats keeper turns shared stores of records into one summary of the
 * downloads in progress and into total speeds. A test fills the stores of a StatsRig, makes a
 * keeper on them, changes a store and compares what the keeper then reports. The summary follows a
 * change after a turn of the event loop or a delay, so the tests deliver the keeper's posted calls
 * or wait on a signal spy before reading it. The speeds come from a delayed refresh, which a test
 * can also run directly. A spy is attached once the keeper exists, so it does not count what the
 * constructor published.
 */
#include <QtTest>
#include <QSignalSpy>

#include <random>

#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsstatskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "testparentsumminfosource.h"

namespace {

using Info = AbstractDownloadPersistentInfo;
using RtInfo = AbstractDownloadRunTimeInfo;
using Stats = AbstractDownloadsStatsKeeper;

// Makes a record with one file of the given size, so sums of selected sizes can be worked out by
// hand. The default creator 1 is the one whose downloads get counted in these tests, and parent -1
// stands for a download without a parent.
Info statsRecord(qint64 size, int createdBy = 1, qint64 parentId = -1)
{
    Info info;
    info.createdBy = createdBy;
    info.parentDownloadId = parentId;
    info.creationTime = QDateTime::currentDateTimeUtc();
    AbstractDownloadFileInfo file;
    file.path = QStringLiteral("f");
    file.size = size;
    info.files = {file};
    return info;
}

// Holds the stores that the keeper and the tracker share. A change made through the rig therefore
// reaches the keeper by the stores' own signals, with no direct call to the keeper.
struct StatsRig
{
    QSharedPointer<AbstractDownloadsInfosKeeper> infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTime =
        QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
    QSharedPointer<TestParentSummInfoSource> summ = QSharedPointer<TestParentSummInfoSource>::create();
    QSharedPointer<AbstractDownloadsTracker> tracker;

    StatsRig()
    {
        // The tracker needs the three stores, which their member initialisers have already created
        // by the time this body runs.
        tracker = QSharedPointer<AbstractDownloadsTracker>::create(infos, runTime, summ, nullptr);
        // The starter drops each call it is handed, so work the tracker delays never runs and
        // cannot disturb the signal counts.
        tracker->setDelayedCallStarter([](int, QObject*, std::function<void()>) {});
    }

    std::unique_ptr<Stats> make() { return std::make_unique<Stats>(infos, runTime, tracker, summ); }

    // This flag is what brings an unfinished download into the summary in these tests, and
    // clearing it takes the download out again.
    void allowAutoStart(qint64 id, bool allow = true)
    {
        runTime->changeFlags(id, RtInfo::FlagAutoStartAllowed, allow ? BfumAdd : BfumClear, false);
    }

    // Marks the persistent record finished through a changed copy and an update. The auto-start
    // flag in the run-time store stays set, so the keeper has to notice the finish from the record
    // itself.
    void finish(qint64 id)
    {
        Info info = infos->info(id);
        info.flags |= Info::FlagFinalDownload | Info::FlagFinished;
        infos->update(id, info);
    }
};

// The summary is published once a turn: let the keeper's turn come.
AbstractDownloadSummInfo summAfterTurn(Stats* stats)
{
    // Delivers just the queued calls posted to this keeper. Timers do not fire here, so a summary
    // that waits for the refresh delay would not show up yet.
    QCoreApplication::sendPostedEvents(stats, QEvent::MetaCall);
    return stats->inProgressSummInfo();
}

} // namespace

class TstStatsKeeper : public QObject
{
    Q_OBJECT

private slots:
    void childrenMakeOneEntryOfTheirParent();
    void finishedStaysUntilTheLastLeaves();
    void userDownloadsOnly();
    void burstOfChangesGivesOneRefresh();
    void batchInOneTurnPublishesOnce_data();
    void batchInOneTurnPublishesOnce();
    void publishesInsideConstructor();
    void resetWithNothingInProgressPublishesDefault();
    void totalsFollowTheFewWithASpeed();
};

void TstStatsKeeper::childrenMakeOneEntryOfTheirParent()
{
    StatsRig rig;
    Info parent = statsRecord(-1);
    // The link is stored on both sides: the parent lists its children, and each child names 10 as
    // its parent.
    parent.rarelySet.edit().childrenDownloadsIds = {11, 12, 13};
    rig.infos->add(10, parent);
    rig.infos->add({11, 12, 13}, {statsRecord(100, 1, 10), statsRecord(100, 1, 10), statsRecord(100, 1, 10)});
    AbstractDownloadSummInfo parentSumm;
    // The summary source says 300, which is also the sum of the three children. An entry added
    // once per child would give 900 instead.
    parentSumm.size = parentSumm.selectedSize = 300;
    parentSumm.sizeKnownUnfinished = true;
    rig.summ->summaries.insert(10, parentSumm);

    const auto stats = rig.make();
    QSignalSpy published(stats.get(), &Stats::inProgressSummInfoChanged);
    for (qint64 id : {11, 12, 13})
        rig.allowAutoStart(id);
    QCOMPARE(summAfterTurn(stats.get()).selectedSize, 300);
    QCOMPARE(published.size(), 1); // the second and third child find their parent present

    // The parent's summary changes while it runs: it replaces the entry.
    parentSumm.live.edit().running = true;
    // 450 differs from the children's 300, so the next check shows that the value comes from the
    // parent's summary and not from adding up the children.
    parentSumm.selectedSize = 450;
    rig.summ->summaries.insert(10, parentSumm);
    emit rig.summ->parentSummInfoChanged({10});
    QCOMPARE(summAfterTurn(stats.get()).selectedSize, 450);
    // It stopped unfinished: gone from the summary.
    parentSumm.live.edit().running = false;
    // The children keep their auto-start flag here. The parent's summary alone, no longer running
    // and not finished, takes the entry out.
    rig.summ->summaries.insert(10, parentSumm);
    emit rig.summ->parentSummInfoChanged({10});
    QCOMPARE(summAfterTurn(stats.get()).selectedSize, 0);
}

// A finished download keeps its size in the summary as long as another one is still in progress,
// so overall progress does not jump back. Sizes 100, 200 and 400 make each subset recognisable by
// its sum: 700 at first, 300 without the third.
void TstStatsKeeper::finishedStaysUntilTheLastLeaves()
{
    StatsRig rig;
    rig.infos->add({1, 2, 3}, {statsRecord(100), statsRecord(200), statsRecord(400)});
    const auto stats = rig.make();
    for (qint64 id : {1, 2, 3})
        rig.allowAutoStart(id);
    QCOMPARE(summAfterTurn(stats.get()).selectedSize, 700);

    // Leaving unfinished: out at once.
    rig.allowAutoStart(3, false);
    QCOMPARE(summAfterTurn(stats.get()).selectedSize, 300);

    rig.finish(1);
    QCOMPARE(summAfterTurn(stats.get()).selectedSize, 300);

    QSignalSpy published(stats.get(), &Stats::inProgressSummInfoChanged);
    // With the second one finished nothing is left in progress, so both finished entries go
    // together and the sum falls from 300 to 0.
    rig.finish(2);
    const AbstractDownloadSummInfo after = summAfterTurn(stats.get());
    QVERIFY(published.size() >= 1);
    QCOMPARE(after.selectedSize, 0);
    QCOMPARE(after.finished, AbstractDownloadSummInfo().finished);
}

// Creators 0 and 2 are both left out although their downloads may auto-start; the other tests use
// creator 1, which counts.
void TstStatsKeeper::userDownloadsOnly()
{
    StatsRig rig;
    rig.infos->add({1, 2}, {statsRecord(100, 0), statsRecord(200, 2)});
    const auto stats = rig.make();
    QSignalSpy published(stats.get(), &Stats::inProgressSummInfoChanged);
    rig.allowAutoStart(1);
    rig.allowAutoStart(2);
    QCOMPARE(published.size(), 0);
    QCOMPARE(summAfterTurn(stats.get()).selectedSize, 0);
}

void TstStatsKeeper::burstOfChangesGivesOneRefresh()
{
    StatsRig rig;
    rig.infos->add({1, 2}, {statsRecord(100), statsRecord(200)});
    const auto stats = rig.make();
    QSignalSpy changed(stats.get(), &Stats::changed);

    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i <= 100; ++i) {
        AbstractDownloadLiveState live;
        live.running = true;
        live.downloadSpeed = i;
        live.payloadDownloadSpeed = 2 * i;
        live.uploadSpeed = 5;
        // The id alternates between 2 and 1. The last values that stay are 100 for record 1 (i =
        // 100) and 99 for record 2 (i = 99), hence the 199 expected below.
        rig.runTime->setLiveState(1 + i % 2, live);
    }
    QVERIFY2(clock.elapsed() < Stats::RefreshDelayMs, "the burst took longer than the refresh delay");
    QCOMPARE(changed.size(), 0);
    QVERIFY(changed.wait(500));
    // The wait above returns at the first signal. Two more delays give a wrongly scheduled second
    // refresh the time to show itself.
    QTest::qWait(2 * Stats::RefreshDelayMs);
    QCOMPARE(changed.size(), 1);
    const Stats::TotalSpeeds totals = stats->totalSpeeds();
    QCOMPARE(totals.downloadSpeed, 100 + 99);
    QCOMPARE(totals.payloadDownloadSpeed, 2 * (100 + 99));
    QCOMPARE(totals.uploadSpeed, 10);
    QCOMPARE(totals.payloadUploadSpeed, 0);

    // A refresh that finds the same totals says nothing.
    stats->refresh();
    // The direct refresh runs synchronously, so the count can be checked without waiting.
    QCOMPARE(changed.size(), 1);
}

// The rows lie on either side of the limit up to which the keeper sums at each turn, so both ways
// of scheduling are run.
void TstStatsKeeper::batchInOneTurnPublishesOnce_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("a few, after the turn") << Stats::SummedAtEachTurnUpTo / 2;
    QTest::newRow("a large batch, after the delay") << 4 * Stats::SummedAtEachTurnUpTo;
}

void TstStatsKeeper::batchInOneTurnPublishesOnce()
{
    QFETCH(int, count);
    StatsRig rig;
    QList<qint64> ids;
    QList<Info> records;
    for (qint64 id = 1; id <= count; ++id) {
        ids.append(id);
        // The size equals the id, so the final sum tells which downloads stayed.
        records.append(statsRecord(id));
    }
    rig.infos->add(ids, records);
    const auto stats = rig.make();
    QSignalSpy published(stats.get(), &Stats::inProgressSummInfoChanged);
    for (qint64 id : ids)
        rig.allowAutoStart(id);
    // The upper half enters and leaves again before the event loop runs. With a count of 10, ids 1
    // to 5 stay and the sum is 5 * 6 / 2 = 15.
    const int half = count / 2;
    for (qint64 id = half + 1; id <= count; ++id)
        rig.allowAutoStart(id, false);
    QCOMPARE(published.size(), 0);
    // Runs the event loop until the signal arrives, which suits both the posted call and the
    // delayed one.
    QTRY_COMPARE(published.size(), 1);
    QCOMPARE(stats->inProgressSummInfo().selectedSize, half * (half + 1) / 2);
    // Nothing new: nothing more published.
    QTest::qWait(2 * Stats::RefreshDelayMs);
    QCOMPARE(published.size(), 1);
}

// Both downloads are in progress before the keeper exists, so no change signal will ever announce
// them to it. It has to read the stores itself while being built.
void TstStatsKeeper::publishesInsideConstructor()
{
    StatsRig rig;
    rig.infos->add({1, 2}, {statsRecord(100), statsRecord(50)});
    rig.allowAutoStart(1);
    rig.allowAutoStart(2);
    const auto stats = rig.make();
    // No event processed since: the value was published by the constructor.
    QCOMPARE(stats->inProgressSummInfo().selectedSize, 150);
}

void TstStatsKeeper::resetWithNothingInProgressPublishesDefault()
{
    StatsRig rig;
    rig.infos->add(1, statsRecord(100));
    const auto stats = rig.make();
    rig.allowAutoStart(1);
    QCOMPARE(summAfterTurn(stats.get()).selectedSize, 100);

    QSignalSpy published(stats.get(), &Stats::inProgressSummInfoChanged);
    // Resetting to an empty list removes the record without a finish or a flag change, and the
    // summary must still drop from 100 to 0.
    rig.infos->reset({});
    QCOMPARE(summAfterTurn(stats.get()).selectedSize, 0);
    QVERIFY(published.size() >= 1);
}

QTEST_GUILESS_MAIN(TstStatsKeeper)
#include "tst_statskeeper.moc"

// Among a thousand idle records, the totals follow every speed through
// changes, removals and resets, and a refresh reads just the records that
// have one.
void TstStatsKeeper::totalsFollowTheFewWithASpeed()
{
    StatsRig rig;
    for (qint64 id = 1; id <= 1000; ++id)
        rig.runTime->add(id, RtInfo());
    AbstractDownloadLiveState fast;
    fast.running = true;
    fast.downloadSpeed = 7;
    rig.runTime->setLiveState(500, fast); // already fast when the keeper starts
    const auto stats = rig.make();

    // The fixed seed repeats the same steps on each run, so the step number in a failure message
    // leads back to the same state.
    std::mt19937 random(50);
    const auto pick = [&random](int n) { return qint64(random() % unsigned(n)); };
    // The reference result: reads all the records, adds up their speeds and counts those with at
    // least one speed that is not zero.
    const auto fullSum = [&rig](qsizetype& withSpeed) {
        Stats::TotalSpeeds sums;
        withSpeed = 0;
        rig.runTime->readAll([&](qint64, const RtInfo& rt) {
            const AbstractDownloadLiveState& live = rt.live;
            sums.downloadSpeed += live.downloadSpeed;
            sums.uploadSpeed += live.uploadSpeed;
            sums.payloadDownloadSpeed += live.payloadDownloadSpeed;
            sums.payloadUploadSpeed += live.payloadUploadSpeed;
            if (live.downloadSpeed || live.uploadSpeed || live.payloadDownloadSpeed || live.payloadUploadSpeed)
                ++withSpeed;
        });
        return sums;
    };
    for (int step = 0; step < 400; ++step) {
        const qint64 id = 1 + pick(1000);
        const int what = int(pick(20));
        // Of 20 equally likely values, 16 set a live state, 3 remove a record and 1 resets the
        // whole store.
        if (what < 16) {
            AbstractDownloadLiveState live;
            live.running = pick(4) != 0;
            // A stopped download may keep its last speed: it still counts.
            if (pick(3) != 0) {
                live.downloadSpeed = pick(1000);
                live.uploadSpeed = pick(2) * pick(50);
                live.payloadDownloadSpeed = pick(900);
                live.payloadUploadSpeed = pick(2) * pick(40);
            }
            rig.runTime->setLiveState(id, live);
        } else if (what < 19) {
            rig.runTime->forceRemove({id});
        } else {
            AbstractDownloadsRunTimeInfosKeeper::InfosList records;
            // Ids grow by 1 to 3, so they stay unique and leave gaps. About one record in ten gets
            // an upload speed of 1 to 9, never 0.
            for (qint64 kept = 1; kept <= 1000; kept += 1 + pick(3)) {
                RtInfo rt;
                if (pick(10) == 0)
                    rt.live.edit().uploadSpeed = 1 + pick(9);
                records.append({kept, rt});
            }
            rig.runTime->reset(records);
        }
        stats->refresh();
        qsizetype withSpeed = 0;
        const Stats::TotalSpeeds expected = fullSum(withSpeed);
        QVERIFY2(stats->totalSpeeds() == expected, qPrintable(QStringLiteral("step %1").arg(step)));
        // Reading more records than those with a speed fails here even when the totals are right,
        // which keeps the cost of a refresh from growing with the idle records.
        QCOMPARE(stats->recordsReadByLastRefresh(), withSpeed);
    }
}
