/*
 * Tests the two consumer packs, which present many consumers as one. For the plain pack that means
 * items in id order, settings passed down, speeds, maps and errors gathered upwards, and usage
 * limits split among the active items by a pass that repeats while there is traffic. For the pack
 * with extra tasks it is mainly the order of its signals, recorded as text. ManualTicks replaces
 * the timer, so a test sets the fakes' state, calls tick() and looks at the shares without
 * waiting.
 */
#include "fakenetworkconsumer.h"
#include "inet/qt/download/abstractnetworkconsumerspack.h"
#include "inet/qt/download/abstractnetworkconsumerswithextrataskspack.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// Shared by every connection map here, so the counts of several items add up under one key.
const QtHostAndPort host{"h.example", 443};

using Fake = QSharedPointer<FakeNetworkConsumer>;

// State is set silently, as the item is in no pack yet. By default it has one connection, and that
// is what makes a pack count its speed and give it a share.
Fake fake(qint64 id, qint64 downloadSpeed = 0, qint64 uploadSpeed = 0, bool connected = true)
{
    auto c = Fake::create(id);
    c->setSpeed(downloadSpeed, uploadSpeed);
    if (connected)
        c->setMapSilently({{host, 1}});
    return c;
}

// A 0 leaves that limit unset, which is why most rows and tests name only the first values.
NetworkUsageSettings limits(qint64 down, qint64 up = 0, int connections = 0, int perServer = 0)
{
    NetworkUsageSettings s;
    s.maxDownloadSpeed = down;
    s.maxUploadSpeed = up;
    s.maxConnections = connections;
    s.maxConnectionsPerServer = perServer;
    return s;
}

// Stands in for the pack's one-second timer: calls wait until the test ticks.
struct ManualTicks
{
    AbstractNetworkConsumersPack::DelayedCallScheduler scheduler()
    {
        // Captures this, so the object must stay where it is once a pack has the scheduler.
        return [this](int ms, std::function<void()> call) {
            intervals.append(ms);
            pending.append(std::move(call));
        };
    }
    void tick()
    {
        // Taken out before running, because a pass re-arms itself by appending to pending. Looping
        // over the live list would let it change during the loop and could run the new call in the
        // same tick.
        auto calls = std::move(pending);
        pending.clear();
        for (auto& c : calls)
            c();
    }
    // Grows for the whole test, while pending is emptied by each tick; its size therefore tells
    // how often a call was ever scheduled.
    QList<int> intervals;
    QList<std::function<void()>> pending;
};

// Every signal of a running pack, in order, as short text.
QStringList* recordSignals(AbstractNetworkConsumersWithExtraTasksPack& pack, QStringList& log)
{
    // Keeps the order it is given, so the log shows the order in which a batch was announced. The
    // lambdas below copy it, as this local is gone when the function returns.
    auto ids = [](const QList<qint64>& l) {
        QStringList s;
        for (qint64 i : l)
            s << QString::number(i);
        return s.join(',');
    };
    // Writes only the shared host's count, which is negative when connections go away: an item
    // with 2 gives "delta 2" on joining and "delta -2" on leaving.
    QObject::connect(&pack, &AbstractNetworkConsumer::connectionsMapChangedDelta, [&log](QtConnectionsMap d) {
        log << QString("delta %1").arg(d.value(host).count);
    });
    QObject::connect(&pack, &AbstractNetworkConsumersWithExtraTasksPack::itemsAdded,
                     [&log, ids](QList<qint64> l) { log << "added " + ids(l); });
    QObject::connect(&pack, &AbstractNetworkConsumersWithExtraTasksPack::beforeItemsRemoved,
                     [&log, ids](QList<qint64> l) { log << "beforeRemoved " + ids(l); });
    QObject::connect(&pack, &AbstractNetworkConsumersWithExtraTasksPack::itemsRemoved,
                     [&log, ids](QList<qint64> l) { log << "removed " + ids(l); });
    QObject::connect(&pack, &AbstractNetworkConsumerWithExtraTasks::running,
                     [&log](bool r) { log << QString("running %1").arg(r); });
    QObject::connect(&pack, &AbstractNetworkConsumersWithExtraTasksPack::itemRunning,
                     [&log](qint64 id, bool r) { log << QString("itemRunning %1 %2").arg(id).arg(r); });
    return &log;
}
}

class TestConsumersPacks : public QObject
{
    Q_OBJECT
private slots:
    void itemsKeptInIdOrder()
    {
        AbstractNetworkConsumersPack pack;
        QSignalSpy added(&pack, &AbstractNetworkConsumersPack::itemsAdded);
        pack.addItems({fake(7), fake(3), fake(5)});
        QCOMPARE(pack.itemsIds(), (QList<qint64>{3, 5, 7}));
        // The signal repeats the ids as passed in, 7, 3, 5, while the pack itself stores them
        // sorted.
        QCOMPARE(added.at(0).at(0).value<QList<qint64>>(), (QList<qint64>{7, 3, 5}));
        QCOMPARE(pack.item(5)->id(), 5);
        QVERIFY(!pack.item(4));
        pack.addItem(fake(4));
        QCOMPARE(pack.itemsIds(), (QList<qint64>{3, 4, 5, 7}));
        QCOMPARE(pack.size(), 4);

        pack.addItems({});
        // Three announcements: the first batch, the single item 4 and the empty batch, which is
        // still reported, with an empty list.
        QCOMPARE(added.size(), 3);
        QVERIFY(added.at(2).at(0).value<QList<qint64>>().isEmpty());

        QSignalSpy before(&pack, &AbstractNetworkConsumersPack::beforeItemsRemoved);
        QSignalSpy removed(&pack, &AbstractNetworkConsumersPack::itemsRemoved);
        pack.removeItems({5, 99, 3});
        QCOMPARE(pack.itemsIds(), (QList<qint64>{4, 7}));
        // Unlike the items, the signal's list is not filtered: 99 was not in the pack and is named
        // all the same.
        QCOMPARE(removed.at(0).at(0).value<QList<qint64>>(), (QList<qint64>{5, 99, 3}));
        pack.removeItem(42); // not held: announced, nothing removed
        QCOMPARE(before.size(), 2);
        QCOMPARE(removed.size(), 1);
    }

    // Slots with item pointers can be called queued and by name, as other threads do.
    void slotsInvokedByName()
    {
        AbstractNetworkConsumersPack pack;
        const AbstractNetworkConsumersPack::ItemPtr item = fake(3);
        // A queued call by name copies its argument, so the pointer type must be known to the
        // meta-type system under the name written in Q_ARG.
        QVERIFY(QMetaObject::invokeMethod(&pack, "addItem", Qt::QueuedConnection,
                                          Q_ARG(AbstractNetworkConsumersPack::ItemPtr, item)));
        QVERIFY(QMetaObject::invokeMethod(&pack, "addItems", Qt::QueuedConnection,
                                          Q_ARG(QList<AbstractNetworkConsumersPack::ItemPtr>, {fake(1)})));
        // Runs the event loop until the queued calls have been delivered; a plain compare would
        // still see an empty pack.
        QTRY_COMPARE(pack.itemsIds(), (QList<qint64>{1, 3}));

        AbstractNetworkConsumersWithExtraTasksPack running;
        // This pack has an ItemPtr of its own, so its registration is checked separately from the
        // one above.
        const AbstractNetworkConsumersWithExtraTasksPack::ItemPtr runningItem = fake(4);
        QVERIFY(QMetaObject::invokeMethod(&running, "addItem", Qt::QueuedConnection,
                                          Q_ARG(AbstractNetworkConsumersWithExtraTasksPack::ItemPtr, runningItem)));
        QTRY_COMPARE(running.itemsIds(), QList<qint64>{4});
        QVERIFY(QMetaType::fromName("QVector<AbstractNetworkConsumersWithExtraTasksPack::ItemPtr>").isValid());
    }

    void settingsReachItems()
    {
        AbstractNetworkConsumersPack pack;
        auto early = fake(1);
        pack.addItem(early);
        AbstractNetworkConsumerSettings s;
        s.userAgent = "UA/1";
        s.secondFlag = true;
        pack.setNetworkSettings(s);
        pack.setNetworkSettings(s); // passed on even when unchanged
        auto late = fake(2);
        pack.addItem(late);
        QCOMPARE(early->networkSettings(), s);
        QCOMPARE(late->networkSettings(), s);
        // Three calls: one when the item joined, before any settings were chosen, and one for each
        // of the two identical setNetworkSettings calls.
        QCOMPARE(early->networkSettingsCalls, 3);
    }

    // A limit shared among the active items, re-split every second.
    void usageSplitFollowsSpeeds()
    {
        AbstractNetworkConsumersPack pack;
        ManualTicks ticks;
        pack.setDelayedCallScheduler(ticks.scheduler());
        auto a = fake(1, 5000), b = fake(2, 5000), c = fake(3, 5000);
        pack.addItems({a, b, c});
        // Setting the limit runs the first pass at once: 300000 over three active items is 100000
        // each. The same pass schedules the next.
        pack.setNetworkUsageSettings(limits(300000));
        for (const auto& i : {a, b, c})
            QCOMPARE(i->networkUsageSettings().maxDownloadSpeed, 100000);
        QCOMPARE(ticks.pending.size(), 1);
        QCOMPARE(ticks.intervals.last(), AbstractNetworkConsumersPack::UsagePassIntervalMs);

        // At or below the threshold (100 here) an item is not active, yet
        // gets the same share as the others.
        c->setSpeed(100);
        // Active are now only a and b, so the share is 300000 / 2 = 150000.
        ticks.tick();
        for (const auto& i : {a, b, c})
            QCOMPARE(i->networkUsageSettings().maxDownloadSpeed, 150000);
        QCOMPARE(ticks.pending.size(), 1); // re-armed by the pass itself

        // An unchanged split costs no calls into the items.
        const int calls = a->usageCalls;
        ticks.tick();
        QCOMPARE(a->usageCalls, calls);

        // An item that leaves the network keeps its last values.
        c->changeConnections({{host, -1}});
        // With b at 0 and c gone, a is the only active item and the limit is not divided. b still
        // has its connection, so it receives the full 300000 as well.
        b->setSpeed(0);
        ticks.tick();
        QCOMPARE(a->networkUsageSettings().maxDownloadSpeed, 300000);
        QCOMPARE(b->networkUsageSettings().maxDownloadSpeed, 300000);
        QCOMPARE(c->networkUsageSettings().maxDownloadSpeed, 150000);

        // Nobody on the network: the pass stops re-arming.
        a->changeConnections({{host, -1}});
        b->changeConnections({{host, -1}});
        // The call left from the previous pass still runs, finds no connected item and schedules
        // nothing more.
        ticks.tick();
        QCOMPARE(ticks.pending.size(), 0);
    }

    void usageSplit_data()
    {
        QTest::addColumn<NetworkUsageSettings>("packLimits");
        QTest::addColumn<QList<qint64>>("downloadSpeeds");
        QTest::addColumn<QList<qint64>>("uploadSpeeds");
        QTest::addColumn<NetworkUsageSettings>("share");
        // 150 and 5000 lie above the threshold and 20 does not: two active items, 300000 / 2 =
        // 150000. The idle one gets that share too.
        QTest::newRow("threshold 100 of a large limit")
            << limits(300000) << QList<qint64>{150, 20, 5000} << QList<qint64>{0, 0, 0} << limits(150000);
        // A limit below 100 makes the threshold 0: every moving item counts.
        QTest::newRow("small limit, threshold 0")
            << limits(50) << QList<qint64>{1, 1, 0} << QList<qint64>{0, 0, 0} << limits(25);
        // 3 / 5 would round down to 0, which means no limit at all, so the share is raised to 1.
        QTest::newRow("share raised to 1")
            << limits(3) << QList<qint64>{1, 2, 3, 4, 5} << QList<qint64>{0, 0, 0, 0, 0} << limits(1);
        // 51 and 60 count, but 50 is not above the threshold: 5000 / 2 = 2500.
        QTest::newRow("threshold 50 of 5000")
            << limits(5000) << QList<qint64>{51, 50, 60} << QList<qint64>{0, 0, 0} << limits(2500);
        // Two items are active in download and three in upload; the larger count is used, and 10 /
        // 3 rounds down to 3. The limit per server applies to each item as it is, so 4 stays 4.
        QTest::newRow("connections by the larger count, per server unchanged")
            << limits(0, 0, 10, 4) << QList<qint64>{500, 500, 0} << QList<qint64>{500, 500, 500}
            << limits(0, 0, 3, 4);
        // Each direction has its own count: 9000 / 3 and 6000 / 2 both give 3000.
        QTest::newRow("up and down split separately")
            << limits(9000, 6000) << QList<qint64>{500, 500, 500} << QList<qint64>{500, 500, 0}
            << limits(3000, 3000);
        QTest::newRow("one active item is not divided")
            << limits(1000, 0, 8) << QList<qint64>{500, 0} << QList<qint64>{0, 0} << limits(1000, 0, 8);
    }

    void usageSplit()
    {
        QFETCH(NetworkUsageSettings, packLimits);
        QFETCH(QList<qint64>, downloadSpeeds);
        QFETCH(QList<qint64>, uploadSpeeds);
        QFETCH(NetworkUsageSettings, share);
        AbstractNetworkConsumersPack pack;
        ManualTicks ticks;
        pack.setDelayedCallScheduler(ticks.scheduler());
        QList<Fake> items;
        for (int i = 0; i < downloadSpeeds.size(); ++i) {
            items << fake(i + 1, downloadSpeeds[i], uploadSpeeds[i]);
            items.last()->setUsageSilently(limits(0, 77)); // a limit the pack does not impose stays
        }
        // Built from iterators because a list of pointers to the fake does not convert by itself
        // to a list of pointers to the pack's item type.
        pack.addItems(QList<AbstractNetworkConsumersPack::ItemPtr>(items.cbegin(), items.cend()));
        pack.setNetworkUsageSettings(packLimits);
        for (const auto& i : items) {
            NetworkUsageSettings expected = share;
            // Where the pack sets no upload limit the item keeps its own 77; only the row with an
            // upload limit replaces it.
            if (!expected.maxUploadSpeed)
                expected.maxUploadSpeed = 77;
            QCOMPARE(i->networkUsageSettings(), expected);
        }
    }

    void noPassWithoutLimitsOrTraffic()
    {
        AbstractNetworkConsumersPack pack;
        ManualTicks ticks;
        pack.setDelayedCallScheduler(ticks.scheduler());
        auto idle = fake(1, 0, 0, false);
        pack.addItem(idle);
        // A limit alone starts nothing: the single item has no connection, so there is nobody to
        // share it and no pass to repeat.
        pack.setNetworkUsageSettings(limits(1000));
        QCOMPARE(ticks.pending.size(), 0);
        QCOMPARE(idle->usageCalls, 0);

        AbstractNetworkConsumersPack unlimited;
        unlimited.setDelayedCallScheduler(ticks.scheduler());
        unlimited.addItem(fake(2, 9000));
        QCOMPARE(ticks.pending.size(), 0);
        NetworkUsageSettings compliantOnly;
        // This setting is not a limit to be divided, so even a fast, connected item gives no
        // reason to schedule a pass.
        compliantOnly.trafficLimitsCompliantMode = true;
        unlimited.setNetworkUsageSettings(compliantOnly);
        QCOMPARE(ticks.pending.size(), 0);
    }

    void atMostOnePendingRerun()
    {
        AbstractNetworkConsumersPack pack;
        ManualTicks ticks;
        pack.setDelayedCallScheduler(ticks.scheduler());
        // Set while the pack is empty, so the passes below are started by the additions.
        pack.setNetworkUsageSettings(limits(300000));
        QList<Fake> items{fake(1, 5000), fake(2, 5000), fake(3, 5000)};
        QList<qint64> sharesSeenByFirst;
        for (const auto& i : items) {
            pack.addItem(i); // each add runs the pass at once
            sharesSeenByFirst << items.first()->networkUsageSettings().maxDownloadSpeed;
        }
        // The first item's share shrinks with each arrival: 300000 / 1, / 2, / 3.
        QCOMPARE(sharesSeenByFirst, (QList<qint64>{300000, 150000, 100000}));
        QCOMPARE(ticks.pending.size(), 1);
        // Three passes ran, yet the scheduler was called once: a pass does not schedule another
        // while one is waiting.
        QCOMPARE(ticks.intervals.size(), 1);
        ticks.tick();
        QCOMPARE(ticks.pending.size(), 1);
    }

    void passStartsWhenAnItemConnects()
    {
        AbstractNetworkConsumersPack pack;
        ManualTicks ticks;
        pack.setDelayedCallScheduler(ticks.scheduler());
        auto a = fake(1, 5000), b = fake(2, 5000, 0, false);
        pack.addItems({a, b});
        pack.setNetworkUsageSettings(limits(1000));
        // b already reports a speed of 5000 but has no connection, so it takes no part in the
        // split and a gets the whole limit.
        QCOMPARE(a->networkUsageSettings().maxDownloadSpeed, 1000);
        QCOMPARE(pack.speed(NetworkTrafficDirection::Download, false), 5000); // b has no connection yet
        // The signal from the item starts a pass at once, without a tick: two active items, 1000 /
        // 2 = 500 each.
        b->changeConnections({{host, 2}});
        QCOMPARE(a->networkUsageSettings().maxDownloadSpeed, 500);
        QCOMPARE(b->networkUsageSettings().maxDownloadSpeed, 500);
        QCOMPARE(pack.speed(NetworkTrafficDirection::Download, false), 10000);
        // Half of each item's 5000 is payload, so the pack reports 2500 + 2500.
        QCOMPARE(pack.speed(NetworkTrafficDirection::Download, true), 5000);
        // One connection from a and two from b, added under the same host.
        QCOMPARE(pack.connectionsMap(), (QtConnectionsMap{{host, 3}}));
    }

    void liftingAPackLimit()
    {
        AbstractNetworkConsumersPack pack;
        ManualTicks ticks;
        pack.setDelayedCallScheduler(ticks.scheduler());
        auto a = fake(1, 5000), idle = fake(2, 0, 0, false);
        idle->setUsageSilently(limits(400, 55));
        pack.addItems({a, idle});
        pack.setNetworkUsageSettings(limits(1000));
        // Gives the item an upload limit the pack did not set, to show that lifting the download
        // limit resets only that one.
        a->setUsageSilently(limits(1000, 66));
        const int calls = a->usageCalls;
        pack.setNetworkUsageSettings(limits(1000)); // equal: nothing happens
        QCOMPARE(a->usageCalls, calls);
        // Going from 1000 to 0 clears the value the pack had imposed. The idle item loses its 400
        // as well, although without a connection it was left out of the split, while both upload
        // limits stay.
        pack.setNetworkUsageSettings(limits(0));
        QCOMPARE(a->networkUsageSettings(), limits(0, 66));
        QCOMPARE(idle->networkUsageSettings(), limits(0, 55)); // lifted from every item
    }

    void lastErrorOfThePack()
    {
        AbstractNetworkConsumersPack pack;
        QCOMPARE(pack.lastError().code, 0);
        QVERIFY(pack.lastUnknownSslHost().empty());
        QVERIFY(!pack.lastErrorTime().isValid());

        const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1000);
        auto later = fake(1), first = fake(3), second = fake(4), noError = fake(0);
        pack.addItems({later, first, second, noError});
        first->setError(5, t0, QtSslHost({"tls.example", 443}, {"K", 1}));
        second->setError(6, t0);
        // The newest time of all, but with code 0: an item without an error must not hide the
        // errors of the others.
        noError->setError(0, t0.addSecs(100));
        QCOMPARE(pack.lastError().code, 5); // equal times: the smaller id
        QCOMPARE(pack.lastUnknownSslHost().hp.host, QString("tls.example"));
        // This item has the smallest id of the three with errors, but here its later time decides;
        // the id matters only between equal times.
        later->setError(7, t0.addSecs(1));
        QCOMPARE(pack.lastError().code, 7);
        QCOMPARE(pack.lastErrorTime(), t0.addSecs(1));
        // Passed on to the items, so their errors are gone too and not just the pack's view of
        // them.
        pack.clearLastError();
        QCOMPARE(pack.lastError().code, 0);
        QCOMPARE(first->lastError().code, 0);
    }

    void questionsAnsweredThroughBothPacks()
    {
        AbstractNetworkConsumersWithExtraTasksPack pack;
        auto item = fake(1);
        pack.addItem(item);
        // Item, pack and test are linked by direct calls, so the pointer in the signal is filled
        // in before the item's emit returns.
        connect(&pack, &AbstractNetworkConsumer::authenticationRequired, this,
                [](QtNetworkAuthScope, QAuthenticator* auth) { auth->setUser("u"); });
        connect(&pack, &AbstractNetworkConsumer::sslAcceptUnknownHostRequired, this,
                [](QtSslHost host, bool* accept) { *accept = host.hp.port == 443; });
        QAuthenticator auth;
        emit item->authenticationRequired({false, QUrl("https://h"), "r"}, &auth);
        QCOMPARE(auth.user(), QString("u"));
        bool accept = false;
        emit item->sslAcceptUnknownHostRequired(QtSslHost({"h", 443}), &accept);
        QVERIFY(accept);

        // The test still holds the item, so it can go on emitting; after its removal the pack no
        // longer relays the question.
        pack.removeItem(1);
        QAuthenticator untouched;
        emit item->authenticationRequired({false, QUrl("https://h"), "r"}, &untouched);
        QVERIFY(untouched.user().isEmpty());
    }

    void runningPackSignalOrder()
    {
        AbstractNetworkConsumersWithExtraTasksPack pack;
        QStringList log;
        recordSignals(pack, log);
        auto item = fake(9);
        item->setMapSilently({{host, 2}});
        // Already running and connected before it joins, so every line of the log comes from
        // addItem alone.
        item->setRunningSilently(true);
        pack.addItem(item);
        // The pack reports its own start before the item's. On removal the order is reversed: the
        // item stops first, then the pack, so between the two signals a listener does not see a
        // running item in a stopped pack.
        QCOMPARE(log, (QStringList{"delta 2", "added 9", "running 1", "itemRunning 9 1"}));
        QVERIFY(pack.isRunning());
        QCOMPARE(pack.runningItemsIds(), QSet<qint64>{9});

        log.clear();
        pack.removeItem(9);
        QCOMPARE(log, (QStringList{"beforeRemoved 9", "delta -2", "removed 9", "itemRunning 9 0", "running 0"}));
        QVERIFY(!pack.isRunning());

        log.clear();
        // The plain pack still emits beforeItemsRemoved for an id it does not hold; this one stays
        // silent.
        pack.removeItem(9); // not held: nothing at all
        QVERIFY(log.isEmpty());
    }

    void runningPackBatches()
    {
        AbstractNetworkConsumersWithExtraTasksPack pack;
        QStringList log;
        recordSignals(pack, log);
        auto a = fake(2, 0, 0, false), b = fake(1, 0, 0, false), idle = fake(3, 0, 0, false);
        a->setRunningSilently(true);
        b->setRunningSilently(true);
        pack.addItems({a, b, idle});
        // Two running items, but "running 1" appears once, for the change of the pack as a whole.
        // Item signals follow the order of the call, 2 before 1, and the idle item 3 has none.
        // There is no delta because nothing is connected.
        QCOMPARE(log, (QStringList{"added 2,1,3", "running 1", "itemRunning 2 1", "itemRunning 1 1"}));
        QCOMPARE(pack.items().first()->id(), 1);

        log.clear();
        // Item 1 is still running, so only item signals follow and the pack's own state does not
        // change.
        a->setRunningState(false);
        idle->setRunningState(true);
        QCOMPARE(log, (QStringList{"itemRunning 2 0", "itemRunning 3 1"}));

        log.clear();
        // 3 and 1 are the last running items, so the pack stops after both are reported. The
        // unknown 42 appears in the two removal signals but not among the item reports.
        pack.removeItems({3, 1, 42});
        QCOMPARE(log, (QStringList{"beforeRemoved 3,1,42", "removed 3,1,42", "itemRunning 3 0", "itemRunning 1 0",
                                   "running 0"}));
        QCOMPARE(pack.itemsIds(), QList<qint64>{2});
    }

    void staleRunningReport()
    {
        AbstractNetworkConsumersWithExtraTasksPack pack;
        QStringList log;
        recordSignals(pack, log);
        auto item = fake(5, 0, 0, false);
        pack.addItem(item);
        log.clear();
        // The signal says true while isRunning() says false. The pack counts the item as running
        // and reports its own start, but sends no itemRunning for it.
        emit item->running(true); // the item already answers false again
        QCOMPARE(log, (QStringList{"running 1"}));
        QCOMPARE(pack.runningItemsIds(), QSet<qint64>{5});
        // The id is already in the running set, so a repeated report adds nothing to the log.
        emit item->running(true);
        QCOMPARE(log.size(), 1);
        // The stop is reported in full, item first and then pack, although the item's start was
        // not announced.
        emit item->running(false);
        QCOMPARE(log, (QStringList{"running 1", "itemRunning 5 0", "running 0"}));
    }
};

QTEST_GUILESS_MAIN(TestConsumersPacks)
#include "tst_consumerspacks.moc"
