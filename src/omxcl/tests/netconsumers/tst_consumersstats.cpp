/*
 * Checks that a sum of connection counts, kept per host and port, follows the consumers registered
 * with it. Each test gives fake consumers some counts, registers or unregisters them and changes
 * the counts, then compares the summed map with values worked out by hand. The emitted deltas are
 * checked as well: added up from an empty map they have to give the same sum, so a listener can
 * rebuild it from the signals alone.
 */
#include "fakenetworkconsumer.h"
#include "inet/qt/download/abstractnetworkconsumersstats.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace {
const QtHostAndPort a{"a.example", 443};
const QtHostAndPort b{"b.example", 80};

// Replays every emitted delta the way a listener would.
struct DeltaListener
{
    // With no context object the lambda runs directly in the emitting thread. It captures this, so
    // the listener must stay at one address for as long as stats can emit.
    explicit DeltaListener(AbstractNetworkConsumersStats* stats)
    {
        QObject::connect(stats, &AbstractNetworkConsumersStats::connectionsMapChangedDelta, [this](QtConnectionsMap d) {
            deltas.append(d);
            applyConnectionsMapDelta(replayed, d, true);
        });
    }
    QList<QtConnectionsMap> deltas;
    QtConnectionsMap replayed;
};
}

class TestConsumersStats : public QObject
{
    Q_OBJECT
private slots:
    void exactDeltasOverALifetime()
    {
        AbstractNetworkConsumersStats stats;
        DeltaListener listener(&stats);
        FakeNetworkConsumer one(1), two(2);
        // The map is in place before registration, so registering has to deliver {a: 2} itself as
        // the first delta.
        one.setMapSilently({{a, 2}});
        two.setMapSilently({{a, 3}, {b, 1}});

        stats.registerConsumer(&one, true);
        stats.registerConsumer(&two, true);
        QCOMPARE(stats.connectionsMap(), (QtConnectionsMap{{a, 5}, {b, 1}}));

        two.changeConnections({{b, -1}}); // falls to 0: the key goes, the delta keeps it
        QCOMPARE(stats.connectionsMap(), (QtConnectionsMap{{a, 5}}));

        // Unregistering emits the negated map, {a: -2}, and the sum falls from 5 to 3.
        stats.registerConsumer(&one, false);
        QCOMPARE(stats.connectionsMap(), (QtConnectionsMap{{a, 3}}));
        QCOMPARE(one.connectionsMap(), (QtConnectionsMap{{a, 2}})); // the consumer's own map is not negated

        one.changeConnections({{a, 7}}); // no longer counted
        two.changeConnections({}); // an empty delta is passed on as it is

        // One entry per emission, in call order; the 7 sent after unregistering must not show up.
        const QList<QtConnectionsMap> expected{
            {{a, 2}}, {{a, 3}, {b, 1}}, {{b, -1}}, {{a, -2}}, {}};
        QCOMPARE(listener.deltas, expected);
        QCOMPARE(listener.replayed, stats.connectionsMap());
    }

    void emptyMapsEmitNothing()
    {
        AbstractNetworkConsumersStats stats;
        QSignalSpy spy(&stats, &AbstractNetworkConsumersStats::connectionsMapChangedDelta);
        FakeNetworkConsumer c(1);
        stats.registerConsumer(&c, true);
        QCOMPARE(spy.size(), 0);
        c.changeConnections({{a, 1}}); // connected although it had nothing
        QCOMPARE(stats.connectionsMap(), (QtConnectionsMap{{a, 1}}));
        c.changeConnections({{a, -1}});
        // Drops the deltas of the two changes, so the next count shows the unregistering alone.
        spy.clear();
        stats.registerConsumer(&c, false);
        QCOMPARE(spy.size(), 0);
        QVERIFY(stats.connectionsMap().isEmpty());
        c.changeConnections({{a, 1}});
        QVERIFY(stats.connectionsMap().isEmpty());
    }

    void zeroEntryForUnknownKeyChangesNothing()
    {
        AbstractNetworkConsumersStats stats;
        FakeNetworkConsumer c(1);
        c.setMapSilently({{a, 1}});
        stats.registerConsumer(&c, true);
        // A stored b with count 0 would fail the comparison, since keys are compared too.
        c.changeConnections({{b, 0}});
        QCOMPARE(stats.connectionsMap(), (QtConnectionsMap{{a, 1}}));
    }

    void negativeCounts()
    {
        // Unregistering a consumer that was never registered subtracts its map.
        AbstractNetworkConsumersStats stats;
        DeltaListener listener(&stats);
        FakeNetworkConsumer c(1);
        c.setMapSilently({{a, 2}, {b, 1}});
        stats.registerConsumer(&c, false);
        QCOMPARE(stats.connectionsMap(), (QtConnectionsMap{{a, -2}, {b, -1}}));
        QCOMPARE(listener.deltas, (QList<QtConnectionsMap>{{{a, -2}, {b, -1}}}));

        // A registration twice counts twice, and so does each later delta.
        FakeNetworkConsumer d(2);
        d.setMapSilently({{a, 1}});
        stats.registerConsumer(&d, true);
        stats.registerConsumer(&d, true);
        // a is gone by now, as -2 + 1 + 1 = 0; b goes from -1 to 1 because this delta is counted
        // twice.
        d.changeConnections({{b, 1}});
        QCOMPARE(stats.connectionsMap(), (QtConnectionsMap{{b, 1}}));
        QCOMPARE(listener.replayed, stats.connectionsMap());
    }

    void deltaFromAnotherThreadArrivesQueued()
    {
        AbstractNetworkConsumersStats stats;
        FakeNetworkConsumer c(1);
        stats.registerConsumer(&c, true);
        QThread other;
        c.moveToThread(&other);
        other.start();
        QMetaObject::invokeMethod(&c, [&] { c.changeConnections({{a, 4}}); }, Qt::BlockingQueuedConnection);
        // The blocking call waits only for the emission. The delta is still an event queued for
        // this thread, so the event loop has to run before the sum changes.
        QTRY_COMPARE(stats.connectionsMap(), (QtConnectionsMap{{a, 4}}));
        QThread* mine = thread();
        // Qt lets an object be pushed only out of the thread it lives in, so the way back has to
        // run in the other thread, before its event loop is stopped.
        QMetaObject::invokeMethod(&c, [&] { c.moveToThread(mine); }, Qt::BlockingQueuedConnection);
        other.quit();
        other.wait();
    }
};

QTEST_GUILESS_MAIN(TestConsumersStats)
#include "tst_consumersstats.moc"
