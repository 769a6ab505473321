// The network-usage manager and the priorities behind it, on fake downloads
// in a real pack, a real speed tracker fed by the test and an injected clock.
#include "abstractdownloadsnetworkusagemanager.h"
#include "abstractdownloadsprioritiestracker.h"
#include "abstractdownloadsspeedtracker.h"
#include "downloadnetworkpriorityrule.h"
#include "downloadobjects/fakedownload.h"
#include "inet/qt/download/abstractdownloadspack.h"
#include "inet/qt/download/abstractdownloadsui.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "testparentsumminfosource.h"

#include <QSignalSpy>
#include <QTest>

namespace {

namespace usageUi = AbstractDownloadsUi;
// This is 2^62, about half the qint64 maximum. The tests take any limit from here up as unlimited,
// because a lower group's pool may have amounts taken off the maximum.
constexpr qint64 kUsageUnlimitedFrom = qint64(1) << 62;

// Downloads in a pack, their records, speeds sampled by the test and the
// manager on a clock the test moves.
struct UsageRig
{
    // There are two separate clocks: wallSeconds drives the speed tracker and moves one second per
    // sample, while ms drives the usage manager and moves only when a test sets it. Sampling
    // therefore does not age the manager's measurement.
    qint64 wallSeconds = 1700000000;
    qint64 ms = 0;
    QSharedPointer<AbstractDownloadsInfosKeeper> infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTime =
        QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
    QSharedPointer<TestParentSummInfoSource> parents = QSharedPointer<TestParentSummInfoSource>::create();
    // This tracker gets empty keepers of its own and so knows nothing of the rig's downloads. The
    // constructor has to emit its running signal by hand.
    QSharedPointer<AbstractDownloadsTracker> tracker = QSharedPointer<AbstractDownloadsTracker>::create(
        QSharedPointer<AbstractDownloadsInfosKeeper>::create(),
        QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create(), parents, AbstractDownloadsTracker::ExcludeFn());
    QSharedPointer<AbstractDownloadsSpeedTracker> speeds =
        QSharedPointer<AbstractDownloadsSpeedTracker>::create(runTime, parents, tracker, false, 60, 180);
    QSharedPointer<AbstractDownloadsPrioritiesTracker> priorities =
        QSharedPointer<AbstractDownloadsPrioritiesTracker>::create(infos,
                                                                   QSharedPointer<DownloadNetworkPriorityRule>::create());
    QSharedPointer<AbstractDownloadsPack> pack = QSharedPointer<AbstractDownloadsPack>::create();
    QSharedPointer<AbstractDownloadsNetworkUsageManager> usage;
    // Raw pointers for the tests to read. The pack holds the shared pointers, so an entry is valid
    // only while its download stays in the pack.
    QHash<qint64, FakeDownload*> live;

    // Both clocks capture this, so a rig must not be copied or moved. The usage manager is built
    // before any download is added and sees each one start.
    UsageRig()
    {
        speeds->setClock([this] { return wallSeconds; });
        emit tracker->downloadsRunning(true);
        usage = QSharedPointer<AbstractDownloadsNetworkUsageManager>::create(pack, priorities, speeds, nullptr,
                                                                             [this] { return ms; });
    }
    // A running download that transfers in the given direction.
    FakeDownload* add(qint64 id, int priority, quint64 tasks = 0x1)
    {
        AbstractDownloadPersistentInfo info;
        info.priority = priority;
        // Resume support gives the plain priorities, such as 40 for Normal and 50 for High.
        // Without it a Normal download would get 70 and outrank a resumable High one.
        info.resumeSupport = usageUi::DownloadResumeSupportPresent;
        infos->add(id, info);
        auto download = QSharedPointer<FakeDownload>::create(id);
        download->tasks = tasks;
        live.insert(id, download.data());
        pack->addDownload(download);
        download->setRunning(true);
        return download.data();
    }
    // Two seconds of the same measured speeds: each download's and their
    // total; the second closes the first second's entry.
    void sample(const QHash<qint64, qint64>& speedsById)
    {
        sampleOnce(speedsById);
        sampleOnce(speedsById);
    }
    // The live states are written before updateSpeeds() reads them, and the clock moves only
    // afterwards, so the sample belongs to the current second. A download missing from the hash
    // keeps its earlier state.
    void sampleOnce(const QHash<qint64, qint64>& speedsById)
    {
        for (auto it = speedsById.cbegin(); it != speedsById.cend(); ++it) {
            AbstractDownloadLiveState state;
            state.running = true;
            state.downloadSpeed = it.value();
            runTime->setLiveState(it.key(), state);
        }
        speeds->updateSpeeds();
        ++wallSeconds;
    }
    // Gives the limit last written to the fake download. The id must have come through add(); for
    // another one the lookup gives a null pointer.
    qint64 limitOf(qint64 id) const { return live.value(id)->usage.maxDownloadSpeed; }
};

} // namespace

class TestNetworkUsage : public QObject
{
    Q_OBJECT
private slots:
    void limitsSharedByPriorityGroup_data()
    {
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<qint64>("highPeak");
        QTest::addColumn<int>("lowPriority");
        QTest::addColumn<qint64>("highLimit");
        QTest::addColumn<qint64>("lowLimit");
        // 100000 - 50000 used - min(20000, 2 x 50000) headroom.
        QTest::newRow("limit, two groups") << qint64(100000) << qint64(50000) << int(usageUi::DownloadPriorityNormal)
                                           << qint64(100000) << qint64(30000);
        // Equal priorities put both downloads into one group, which splits the limit: 100000 / 2 =
        // 50000 each.
        QTest::newRow("limit, one group") << qint64(100000) << qint64(50000) << int(usageUi::DownloadPriorityHigh)
                                          << qint64(50000) << qint64(50000);
        // The first group's pool is the configured limit: none.
        QTest::newRow("no limit, one priority") << qint64(0) << qint64(50000) << int(usageUi::DownloadPriorityHigh)
                                                << qint64(0) << qint64(0);
        // The estimate is unlimited for 15 s after a reset: the lower group too.
        QTest::newRow("no limit, two groups") << qint64(0) << qint64(50000) << int(usageUi::DownloadPriorityNormal)
                                              << qint64(0) << kUsageUnlimitedFrom;
    }
    void limitsSharedByPriorityGroup()
    {
        QFETCH(qint64, limit);
        QFETCH(qint64, highPeak);
        QFETCH(int, lowPriority);
        QFETCH(qint64, highLimit);
        QFETCH(qint64, lowLimit);
        UsageRig rig;
        rig.add(1, usageUi::DownloadPriorityHigh);
        rig.add(2, lowPriority);
        // The speeds are sampled before the settings are applied, so that the pass already knows
        // the first group's peak and can take it off the second group's pool.
        rig.sample({{1, highPeak}, {2, 0}});
        rig.usage->setNetworkUsageSettings({limit, 0, 0, 0, false});
        // A pass is asked for outright, because settings equal to those already held start none.
        rig.usage->manageDownloads();
        QCOMPARE(rig.limitOf(1), highLimit);
        if (lowLimit == kUsageUnlimitedFrom)
            QVERIFY2(rig.limitOf(2) >= kUsageUnlimitedFrom, qPrintable(QString::number(rig.limitOf(2))));
        else
            QCOMPARE(rig.limitOf(2), lowLimit);
    }

    // The surplus of the slow members of a group goes to the fast ones.
    void surplusOfSlowItemsGoesToFastOnes()
    {
        UsageRig rig;
        rig.add(1, usageUi::DownloadPriorityNormal);
        rig.add(2, usageUi::DownloadPriorityNormal);
        rig.sample({{1, 80000}, {2, 10000}});
        rig.usage->setNetworkUsageSettings({100000, 0, 0, 0, false});
        // share 50000; the slow one leaves 50000 - 11000 = 39000; the fast one
        // takes 88000 - 50000 of it.
        QCOMPARE(rig.limitOf(2), qint64(50000));
        // Each speed is reckoned with a tenth on top: 10000 gives 11000 and 80000 gives 88000. The
        // slow one's own limit is not lowered, so the two limits add up to 138000, more than the
        // 100000 configured.
        QCOMPARE(rig.limitOf(1), qint64(88000));
    }

    // With no limit configured: unlimited for 15 s after a reset, then the
    // measured peak (doubled in the estimate that raised it, 1.3 in the
    // probing window), never below 3000; sums of unlimited shares saturate.
    void estimateOfTheAvailableBandwidth()
    {
        UsageRig rig;
        const auto down = NetworkTrafficDirection::Download;
        QCOMPARE(rig.usage->estimateAvailableSpeed(down), std::numeric_limits<qint64>::max());
        rig.ms = 14999;
        QCOMPARE(rig.usage->estimateAvailableSpeed(down), std::numeric_limits<qint64>::max());
        // The unlimited time covers 0 to 14999 ms and ends exactly at 15000. With nothing measured
        // yet, the floor of 3000 applies.
        rig.ms = 15000;
        QCOMPARE(rig.usage->estimateAvailableSpeed(down), qint64(3000));
        // Starting a download resets the measurement, so the times below count from 15000 ms.
        rig.add(1, usageUi::DownloadPriorityNormal);
        rig.ms = 15000;
        rig.sample({{1, 100000}});
        rig.ms = 17000; // the download's start reset the measurement at 15 s
        QCOMPARE(rig.usage->estimateAvailableSpeed(down), std::numeric_limits<qint64>::max());
        // This is 16 s after the reset. The first estimate to see the peak of 100000 doubles it;
        // the next one, a second later, finds no higher peak and returns it plain.
        rig.ms = 31000;
        QCOMPARE(rig.usage->estimateAvailableSpeed(down), qint64(200000));
        rig.ms = 32000;
        QCOMPARE(rig.usage->estimateAvailableSpeed(down), qint64(100000));
        // At 86 s after the reset the estimate lies in the probing window; at 100 s it has left it
        // and the plain peak returns.
        rig.ms = 15000 + 86000;
        // The expected value is worked out in float on purpose: 1.3f is slightly below 1.3, so the
        // product truncates to 129999 and not 130000.
        QCOMPARE(rig.usage->estimateAvailableSpeed(down), qint64(float(100000) * 1.3f));
        rig.ms = 15000 + 100000;
        QCOMPARE(rig.usage->estimateAvailableSpeed(down), qint64(100000));
    }

    void recordsThatChangeNothing()
    {
        UsageRig rig;
        rig.add(1, usageUi::DownloadPriorityNormal);
        rig.usage->setNetworkUsageSettings({100000, 0, 0, 0, false});
        // Counted after the first settings have been shared out, so equal and rejected settings
        // must both leave this number as it is.
        const int passes = rig.usage->passesCount();
        QCOMPARE(rig.limitOf(1), qint64(100000));
        rig.usage->setNetworkUsageSettings({100000, 0, 0, 0, false});
        QCOMPARE(rig.usage->passesCount(), passes);
        // Each record has one negative field and must be refused whole. The last three pair it
        // with a valid speed of 5000, so a record taken in part would show up as 5000 in place of
        // 100000.
        for (const NetworkUsageSettings& bad : {NetworkUsageSettings{-1, 0, 0, 0, false},
                                                NetworkUsageSettings{5000, -1, 0, 0, false},
                                                NetworkUsageSettings{5000, 0, -1, 0, false},
                                                NetworkUsageSettings{5000, 0, 0, -1, false}}) {
            rig.usage->setNetworkUsageSettings(bad);
            QCOMPARE(rig.usage->networkUsageSettings().maxDownloadSpeed, qint64(100000));
        }
        QCOMPARE(rig.usage->passesCount(), passes);
        QCOMPARE(rig.limitOf(1), qint64(100000));
    }

    // A download that runs but transfers nothing keeps its settings; one of
    // priority 0 still forms the lowest group.
    void idleAndZeroPriorityDownloads()
    {
        UsageRig rig;
        FakeDownload* idle = rig.add(1, usageUi::DownloadPriorityNormal, 0);
        // A marker written straight into the fake download: if a pass touched the idle one, 777
        // would be gone.
        idle->usage.maxDownloadSpeed = 777;
        rig.add(2, usageUi::DownloadPriorityDontDownload);
        rig.add(3, usageUi::DownloadPriorityNormal);
        rig.usage->setNetworkUsageSettings({100000, 0, 0, 0, false});
        // The idle download is still listed in its group. Within a group the ids come in
        // descending order, here 3 before 1.
        QCOMPARE(rig.usage->priorityGroups(), (QList<QList<qint64>>{{3, 1}, {2}}));
        QCOMPARE(rig.limitOf(1), qint64(777));
        // The idle member takes no share, so 3 gets the whole limit and not half of it.
        QCOMPARE(rig.limitOf(3), qint64(100000));
        // Nothing has been measured for the upper group, so nothing is taken off for the lower
        // one: 100000 - 0 - min(20000, 0) = 100000.
        QCOMPARE(rig.limitOf(2), qint64(100000));
    }

    // The groups follow each run and priority change at once; the share-out
    // runs once for all the changes of a turn, and not for what moved no group.
    void aTurnsChangesShareOutOnce()
    {
        UsageRig rig;
        rig.usage->setNetworkUsageSettings({90000, 0, 0, 0, false});
        const int passes = rig.usage->passesCount();
        rig.add(1, usageUi::DownloadPriorityNormal);
        rig.add(2, usageUi::DownloadPriorityHigh);
        FakeDownload* third = rig.add(3, usageUi::DownloadPriorityNormal);
        QCOMPARE(rig.usage->priorityGroups(), (QList<QList<qint64>>{{2}, {3, 1}}));
        // The groups are already up to date, but the share-out waits for the event loop, which
        // does not run until QTRY_VERIFY spins it. Three starts are thus served by one pass.
        QCOMPARE(rig.usage->passesCount(), passes);
        QVERIFY(rig.usage->isShareOutPending());
        QTRY_VERIFY(!rig.usage->isShareOutPending());
        QCOMPARE(rig.usage->passesCount(), passes + 1);
        QCOMPARE(rig.limitOf(2), qint64(90000));
        // The High download has no measured speed, so the Normal group's pool is the full 90000
        // too, split between 1 and 3.
        QCOMPARE(rig.limitOf(1), qint64(45000));

        third->setRunning(false);
        AbstractDownloadPersistentInfo high;
        high.priority = usageUi::DownloadPriorityHigh;
        high.resumeSupport = usageUi::DownloadResumeSupportPresent;
        rig.infos->update(1, high);
        QCOMPARE(rig.usage->priorityGroups(), (QList<QList<qint64>>{{2, 1}}));
        QTRY_VERIFY(!rig.usage->isShareOutPending());
        QCOMPARE(rig.usage->passesCount(), passes + 2);
        // The number is the same as before for another reason: 1 now shares the 90000 with 2 in
        // the High group, and 3 has stopped.
        QCOMPARE(rig.limitOf(1), qint64(45000));

        // A download that does not run and a record whose priority stayed.
        AbstractDownloadPersistentInfo normal = high;
        normal.priority = usageUi::DownloadPriorityNormal;
        // Record 3 becomes High while its download is stopped, so no group moves. The new priority
        // shows only when it starts again below and joins the top group.
        rig.infos->update(3, high);
        rig.infos->update(2, high);
        QVERIFY(!rig.usage->isShareOutPending());
        third->setRunning(true);
        QCOMPARE(rig.usage->priorityGroups(), (QList<QList<qint64>>{{3, 2, 1}}));
        rig.infos->update(3, normal);
        QCOMPARE(rig.usage->priorityGroups(), (QList<QList<qint64>>{{2, 1}, {3}}));
        QTRY_VERIFY(!rig.usage->isShareOutPending());
        // The start of 3 and its change to Normal fall into the same turn and cost one pass
        // together.
        QCOMPARE(rig.usage->passesCount(), passes + 3);
    }

    void connectionsShared()
    {
        UsageRig rig;
        FakeDownload* a = rig.add(1, usageUi::DownloadPriorityHigh);
        rig.add(2, usageUi::DownloadPriorityNormal);
        // The first download already has 2 connections open to one server, which count against
        // both the total of 10 and the 4 allowed per server.
        a->connections.insert(QtHostAndPort{"a", 80}, 2);
        rig.usage->setNetworkUsageSettings({0, 0, 10, 4, false});
        // 10 free less 2 in use: the first gets up to 4 per server, the second the rest it may.
        QCOMPARE(rig.live[1]->usage.maxConnections, 2 + 2);
        // Of the 10 connections 4 go to the first download. The remaining 6 are more than the
        // second may have on one server, so it gets 4.
        QCOMPARE(rig.live[2]->usage.maxConnections, 4);
    }

    void priorityRule_data()
    {
        QTest::addColumn<int>("priority");
        QTest::addColumn<quint64>("flags");
        QTest::addColumn<int>("resumeSupport");
        QTest::addColumn<int>("expected");
        // Both bits have to be set for a download to rank as finished; the last row sets only 0x2
        // and keeps the normal 40.
        const quint64 finished = 0x3;
        const int can = usageUi::DownloadResumeSupportPresent;
        const int cannot = usageUi::DownloadResumeSupportAbsent;
        QTest::newRow("normal") << int(usageUi::DownloadPriorityNormal) << quint64(0) << can << 40;
        // Lack of resume support adds 30: 40 becomes 70, 50 becomes 80 and 39 becomes 69. Even a
        // Low download that cannot resume therefore outranks a High one that can.
        QTest::newRow("normal, no resume") << int(usageUi::DownloadPriorityNormal) << quint64(0) << cannot << 70;
        // Being finished wins over lacking resume support: 10, not 70.
        QTest::newRow("normal, finished") << int(usageUi::DownloadPriorityNormal) << finished << cannot << 10;
        QTest::newRow("high") << int(usageUi::DownloadPriorityHigh) << quint64(0) << can << 50;
        QTest::newRow("high, no resume") << int(usageUi::DownloadPriorityHigh) << quint64(0) << cannot << 80;
        QTest::newRow("low") << int(usageUi::DownloadPriorityLow) << quint64(0) << can << 39;
        QTest::newRow("low, no resume") << int(usageUi::DownloadPriorityLow) << quint64(0) << cannot << 69;
        QTest::newRow("zero stays zero") << int(usageUi::DownloadPriorityDontDownload) << quint64(0) << cannot << 0;
        QTest::newRow("unknown counts as normal") << int(usageUi::DownloadPriorityUnknown) << quint64(0) << can << 40;
        // An endless stream is spared the 30 added for lacking resume support.
        QTest::newRow("endless stream") << int(usageUi::DownloadPriorityNormal) << quint64(usageUi::EndlessStream) << cannot << 40;
        QTest::newRow("finished, not final") << int(usageUi::DownloadPriorityNormal) << quint64(0x2) << can << 40;
    }
    void priorityRule()
    {
        QFETCH(int, priority);
        QFETCH(quint64, flags);
        QFETCH(int, resumeSupport);
        QFETCH(int, expected);
        AbstractDownloadPersistentInfo info;
        info.priority = priority;
        info.flags = flags;
        info.resumeSupport = resumeSupport;
        QCOMPARE(DownloadNetworkPriorityRule().priority(info), expected);
    }

    // Added ids are reported whole, changed ones only when their priority moved.
    void prioritiesTrackerReportsChanges()
    {
        auto infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
        AbstractDownloadPersistentInfo normal;
        infos->add(1, normal);
        // Built after record 1 was added, so the tracker must also answer for records that were
        // there before it. An unknown id such as 99 gives 0.
        AbstractDownloadsPrioritiesTracker tracker(infos, QSharedPointer<DownloadNetworkPriorityRule>::create());
        QCOMPARE(tracker.priority(1), 40);
        QCOMPARE(tracker.priority(99), 0);
        QSignalSpy spy(&tracker, &AbstractDownloadsPrioritiesTracker::changed);
        infos->add({2, 3}, {normal, normal});
        // The two ids added together arrive in one signal. takeFirst() also empties the spy, so
        // the size checks below count only later signals.
        QCOMPARE(spy.takeFirst().at(0).value<QList<qint64>>(), (QList<qint64>{2, 3}));
        AbstractDownloadPersistentInfo high;
        high.priority = usageUi::DownloadPriorityHigh;
        infos->update(2, high);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.takeFirst().at(0).value<QList<qint64>>(), QList<qint64>{2});
        // The keeper reports both records as changed although neither priority moved, and the
        // tracker must stay silent.
        infos->notifyChangedOutside({2, 3}, false);
        QCOMPARE(spy.size(), 0);
        QCOMPARE(tracker.priority(2), 50);
    }

    // A reset keeps no priority: those the groups were made of still report
    // their changes, the others give their new value once read.
    void priorityGroupsFollowChangesAfterAReset()
    {
        UsageRig rig;
        rig.add(1, usageUi::DownloadPriorityNormal);
        rig.add(2, usageUi::DownloadPriorityNormal);
        AbstractDownloadPersistentInfo normal;
        normal.priority = usageUi::DownloadPriorityNormal;
        normal.resumeSupport = usageUi::DownloadResumeSupportPresent;
        AbstractDownloadPersistentInfo high = normal;
        high.priority = usageUi::DownloadPriorityHigh;
        AbstractDownloadsInfosKeeper::InfosHash records;
        // Records 1 and 3 are Normal and 2 is High, so the reset itself raises 2 above 1 without
        // an update for it.
        for (qint64 id = 1; id <= 3; ++id)
            records.insert(id, QSharedPointer<AbstractDownloadPersistentInfo>::create(id == 2 ? high : normal));
        rig.infos->reset(records);
        QCOMPARE(rig.usage->priorityGroups(), (QList<QList<qint64>>{{2}, {1}}));
        rig.infos->update(1, high);
        QCOMPARE(rig.usage->priorityGroups(), (QList<QList<qint64>>{{2, 1}}));
        rig.infos->update(2, normal);
        QCOMPARE(rig.usage->priorityGroups(), (QList<QList<qint64>>{{1}, {2}}));
        // Not running: read first when it starts.
        rig.infos->update(3, high);
        // Built by hand and not with add(), because record 3 is already in the keeper. It is
        // therefore missing from live, and limitOf(3) must not be used here.
        auto third = QSharedPointer<FakeDownload>::create(3);
        third->tasks = 0x1;
        rig.pack->addDownload(third);
        third->setRunning(true);
        QCOMPARE(rig.usage->priorityGroups(), (QList<QList<qint64>>{{3, 1}, {2}}));
        // Since its start, 3 belongs to the groups, so this change is reported and moves it down
        // beside 2.
        rig.infos->update(3, normal);
        QCOMPARE(rig.usage->priorityGroups(), (QList<QList<qint64>>{{1}, {3, 2}}));
        QCOMPARE(rig.priorities->priority(3), 40);
    }
};

// The application object made here, without a GUI, supplies the event loop that the postponed
// share-outs need.
QTEST_GUILESS_MAIN(TestNetworkUsage)
#include "tst_networkusage.moc"
