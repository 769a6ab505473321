/*
 * Checks the map of connection counts per host and port, together with the helpers that add,
 * subtract and negate such maps. The key has to hash and compare consistently, and key and map
 * have to be known to the meta-type system so that a queued signal can carry them between threads.
 * The table-driven test feeds one map, delta and direction per row to the delta helper. The
 * remaining tests cover copies, a map applied to itself and negation in place.
 */
#include "inet/qt/download/qtconnectionsmap.h"

#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace {
const QtHostAndPort mapHostA{"a.example", 80};
const QtHostAndPort mapHostB{"b.example", 443};

// Carries a map through a queued signal, as consumers in other threads do.
class MapEmitter : public QObject
{
    Q_OBJECT
signals:
    void delta(QtConnectionsMap map);
};
}

class TestConnectionsMap : public QObject
{
    Q_OBJECT
private slots:
    void hostAndPortKeys()
    {
        // The last entry equals mapHostA, so four initialisers leave three keys.
        QSet<QtHostAndPort> keys{mapHostA, {"A.example", 80}, {"a.example", 81}, {"a.example", 80}};
        QCOMPARE(keys.size(), 3); // host compared case-sensitively, port counts
        QCOMPARE(qHash(QtHostAndPort{"x", 1}, 7), qHash(QtHostAndPort{"x", 1}, 7));
    }

    void metaTypesForQueuedSignals()
    {
        // fromName gives an invalid type for a name that is not registered, so equality shows that
        // both types are registered under exactly these names.
        QCOMPARE(QMetaType::fromName("QtHostAndPort"), QMetaType::fromType<QtHostAndPort>());
        QCOMPARE(QMetaType::fromName("QtConnectionsMap"), QMetaType::fromType<QtConnectionsMap>());
        const QtConnectionsMap m{{mapHostA, 2}};
        // QVariant compares custom types through their own equality operator; without one, even
        // equal maps would come out as different.
        QVERIFY(QVariant::fromValue(m) == QVariant::fromValue(QtConnectionsMap{{mapHostA, 2}}));
        QVERIFY(QVariant::fromValue(m) != QVariant::fromValue(QtConnectionsMap{{mapHostA, 3}}));

        MapEmitter emitter;
        QThread other;
        emitter.moveToThread(&other);
        QObject receiver;
        QtConnectionsMap got;
        // The receiver stays in the test thread while the emitter lives in the other, so the
        // automatic connection queues the call, and got is written only in the test thread.
        connect(&emitter, &MapEmitter::delta, &receiver, [&](QtConnectionsMap d) { got = d; });
        other.start();
        QMetaObject::invokeMethod(&emitter, [&] { emit emitter.delta(m); }, Qt::BlockingQueuedConnection);
        QTRY_COMPARE(got, m);
        // A QThread must not be destroyed while it runs, so it is stopped and waited for before it
        // leaves scope.
        other.quit();
        other.wait();
    }

    void applyDelta_data()
    {
        QTest::addColumn<QtConnectionsMap>("map");
        QTest::addColumn<QtConnectionsMap>("delta");
        QTest::addColumn<bool>("add");
        QTest::addColumn<QtConnectionsMap>("expected");
        QTest::newRow("new key") << QtConnectionsMap{} << QtConnectionsMap{{mapHostA, 2}} << true << QtConnectionsMap{{mapHostA, 2}};
        QTest::newRow("sum") << QtConnectionsMap{{mapHostA, 2}} << QtConnectionsMap{{mapHostA, 3}, {mapHostB, 1}} << true
                             << QtConnectionsMap{{mapHostA, 5}, {mapHostB, 1}};
        QTest::newRow("falls to 0 is removed") << QtConnectionsMap{{mapHostA, 2}, {mapHostB, 1}} << QtConnectionsMap{{mapHostA, -2}} << true
                                               << QtConnectionsMap{{mapHostB, 1}};
        QTest::newRow("subtract to 0") << QtConnectionsMap{{mapHostA, 2}} << QtConnectionsMap{{mapHostA, 2}} << false
                                       << QtConnectionsMap{};
        // 1 - 3 = -2: only an exact 0 removes a key, a negative count is kept.
        QTest::newRow("negative stays") << QtConnectionsMap{{mapHostA, 1}} << QtConnectionsMap{{mapHostA, 3}} << false
                                        << QtConnectionsMap{{mapHostA, -2}};
        QTest::newRow("subtract from nothing") << QtConnectionsMap{} << QtConnectionsMap{{mapHostB, 4}} << false
                                               << QtConnectionsMap{{mapHostB, -4}};
        QTest::newRow("zero entry for absent key") << QtConnectionsMap{{mapHostA, 1}} << QtConnectionsMap{{mapHostB, 0}} << true
                                                   << QtConnectionsMap{{mapHostA, 1}};
    }

    void applyDelta()
    {
        QFETCH(QtConnectionsMap, map);
        QFETCH(QtConnectionsMap, delta);
        QFETCH(bool, add);
        QFETCH(QtConnectionsMap, expected);
        // map is this run's own copy of the row's value, so it can be changed in place.
        applyConnectionsMapDelta(map, delta, add);
        QCOMPARE(map, expected);
        // The invariant behind all rows: no key is left with count 0, otherwise equal sums could
        // compare as different maps.
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            QVERIFY(it->count != 0);
    }

    void applyLeavesSharedCopyAlone()
    {
        QtConnectionsMap map{{mapHostA, 1}};
        const QtConnectionsMap copy = map;
        // Raises map from 1 to 2; the copy taken before must still read 1.
        applyConnectionsMapDelta(map, {{mapHostA, 1}}, true);
        QCOMPARE(copy, (QtConnectionsMap{{mapHostA, 1}}));
        QCOMPARE(map, (QtConnectionsMap{{mapHostA, 2}}));
    }

    void applyMapToItself()
    {
        QtConnectionsMap map{{mapHostA, 2}, {mapHostB, -1}};
        // Target and delta are the same object, so changing or removing entries must not disturb
        // the reading of the delta. Adding doubles 2 to 4 and -1 to -2; subtracting then brings
        // both to 0 and empties the map.
        applyConnectionsMapDelta(map, map, true);
        QCOMPARE(map, (QtConnectionsMap{{mapHostA, 4}, {mapHostB, -2}}));
        applyConnectionsMapDelta(map, map, false);
        QVERIFY(map.isEmpty());
    }

    void negateLeavesSourceAlone()
    {
        const QtConnectionsMap source{{mapHostA, 2}, {mapHostB, -1}};
        QtConnectionsMap negated = source;
        // Works in place, so a caller that wants to keep its map has to pass a copy, as here.
        negatedConnectionsMap(negated);
        QCOMPARE(negated, (QtConnectionsMap{{mapHostA, -2}, {mapHostB, 1}}));
        QCOMPARE(source, (QtConnectionsMap{{mapHostA, 2}, {mapHostB, -1}}));
    }
};

QTEST_GUILESS_MAIN(TestConnectionsMap)
#include "tst_connectionsmap.moc"
