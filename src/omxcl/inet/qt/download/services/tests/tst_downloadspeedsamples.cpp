/*
 * Checks a bounded log of speed samples in which the values of one time interval collapse into
 * their maximum, and that maximum becomes a sample only when a value of a later interval arrives.
 * Most tests fill a log through speedSamplesWith and read it back through speedSamplesOf, so they
 * compare plain lists, oldest first. The time comes in with each value as a number, so nothing
 * here waits for a real clock or needs an event loop.
 */
#include "inet/qt/download/manager/downloadspeedsamples.h"

#include <QTest>

namespace {
using SpeedSamplesList = QList<qint64>;

SpeedSamplesList speedSamplesOf(const DownloadSpeedSamples& s)
{
    return SpeedSamplesList(s.samples().cbegin(), s.samples().cend());
}

// One finished interval per value, one second apart from `start`.
DownloadSpeedSamples speedSamplesWith(quint64 maxSamples, const SpeedSamplesList& values, qint64 start = 1000)
{
    // Intervals of one second, matching the one-second steps of `now`, keep two values from
    // sharing an interval and being merged.
    DownloadSpeedSamples s(maxSamples, 1);
    qint64 now = start;
    for (qint64 v : values)
        s.addSample(v, now++);
    // This zero also opens an interval of its own, whose maximum of 0 becomes a sample once a
    // still later value comes.
    s.addSample(0, now); // closes the last interval
    return s;
}
} // namespace

class TestDownloadSpeedSamples : public QObject
{
    Q_OBJECT
private slots:
    void valuesOfOneIntervalMakeOneSample()
    {
        DownloadSpeedSamples s(10, 1);
        s.addSample(5, 1000);
        s.addSample(7, 1000);
        s.addSample(3, 1000);
        QVERIFY(s.isEmpty());
        // 5, 7 and 3 share second 1000, so no sample existed until now; second 1001 stores their
        // maximum 7 and starts the next interval with 4.
        s.addSample(4, 1001);
        QCOMPARE(speedSamplesOf(s), SpeedSamplesList{7});
        QCOMPARE(s.intervalMax(), 4);

        DownloadSpeedSamples minute(10, 60);
        minute.addSample(9, 1000);
        // 1059 still lies in the 60 seconds begun at 1000, while 1060 is the first second outside
        // them, so 20 is stored and 1 is not.
        minute.addSample(20, 1059);
        minute.addSample(1, 1060);
        QCOMPARE(speedSamplesOf(minute), SpeedSamplesList{20});
    }

    void fullLogDropsTheOldest()
    {
        QCOMPARE(speedSamplesOf(speedSamplesWith(3, {1, 2, 3, 4, 5})), (SpeedSamplesList{3, 4, 5}));
    }

    void averageAndMaximumOfTheNewest_data()
    {
        QTest::addColumn<quint64>("n");
        QTest::addColumn<qint64>("average");
        QTest::addColumn<qint64>("maximum");
        // Samples 10, 20, 30, 40: for 0 < n < 4 the average takes n+1 samples.
        QTest::newRow("n 0: all") << quint64(0) << qint64(25) << qint64(40);
        // (30 + 40) / 2 = 35; the maximum is 40 in each row because the newest sample is also the
        // greatest, so this table can't show how many samples the maximum takes.
        QTest::newRow("n 1: newest two") << quint64(1) << qint64(35) << qint64(40);
        QTest::newRow("n 2: newest three") << quint64(2) << qint64(30) << qint64(40);
        QTest::newRow("n 3: all four") << quint64(3) << qint64(25) << qint64(40);
        QTest::newRow("n 9: all") << quint64(9) << qint64(25) << qint64(40);
    }
    void averageAndMaximumOfTheNewest()
    {
        QFETCH(quint64, n);
        const DownloadSpeedSamples s = speedSamplesWith(10, {10, 20, 30, 40});
        QTEST(s.averageOfLast(n), "average");
        QTEST(s.maxOfLast(n), "maximum");
        const DownloadSpeedSamples empty(10, 1);
        // With no samples there is no count to divide by, so the answer has to be a plain 0
        // whatever n is.
        QCOMPARE(empty.averageOfLast(n), 0);
        QCOMPARE(empty.maxOfLast(n), 0);
    }

    void averageRoundsToTheNearest()
    {
        QCOMPARE(speedSamplesWith(10, {1, 2}).averageOfLast(0), 2); // 1.5
        QCOMPARE(speedSamplesWith(10, {1, 1, 2}).averageOfLast(0), 1); // 1.33
        QCOMPARE(speedSamplesWith(10, {10, 40, 20}).maxOfLast(2), 40);
        // The maximum takes exactly n samples, unlike the average: with n 1 it sees 20 alone and
        // must miss the 40 before it.
        QCOMPARE(speedSamplesWith(10, {10, 40, 20}).maxOfLast(1), 20);
    }

    void clockSetBackStartsOver()
    {
        DownloadSpeedSamples s = speedSamplesWith(10, {10, 20, 30}, 100000);
        QCOMPARE(s.size(), 3u);
        // A time before the open interval drops the stored samples, and the value starts a new
        // interval at its own time.
        s.addSample(77, 100000 - 3600);
        QVERIFY(s.isEmpty());
        QCOMPARE(s.intervalStart(), 100000 - 3600);
        QCOMPARE(s.intervalMax(), 77);
        s.addSample(1, 100000 - 3599);
        QCOMPARE(speedSamplesOf(s), SpeedSamplesList{77});

        s.reset();
        QVERIFY(s.isEmpty());
        QCOMPARE(s.intervalStart(), 0);
        QCOMPARE(s.intervalMax(), 0);
    }

    void smallerMaximumNeverPadsWithZeros_data()
    {
        QTest::addColumn<quint64>("maxSamples");
        QTest::addColumn<SpeedSamplesList>("values");
        QTest::addColumn<quint64>("newMax");
        QTest::addColumn<SpeedSamplesList>("kept");
        QTest::newRow("fewer than the new maximum: kept as they are")
            << quint64(10) << SpeedSamplesList{7, 8, 9} << quint64(5) << SpeedSamplesList{7, 8, 9};
        QTest::newRow("more: the oldest stay") << quint64(10) << SpeedSamplesList{1, 2, 3, 4, 5, 6} << quint64(4)
                                               << SpeedSamplesList{1, 2, 3, 4};
        QTest::newRow("1 is ignored") << quint64(10) << SpeedSamplesList{1, 2, 3} << quint64(1)
                                      << SpeedSamplesList{1, 2, 3};
        QTest::newRow("larger: only room") << quint64(3) << SpeedSamplesList{1, 2, 3} << quint64(6)
                                           << SpeedSamplesList{1, 2, 3};
    }
    void smallerMaximumNeverPadsWithZeros()
    {
        QFETCH(quint64, maxSamples);
        QFETCH(SpeedSamplesList, values);
        QFETCH(quint64, newMax);
        DownloadSpeedSamples s = speedSamplesWith(maxSamples, values);
        s.setMaxSamples(newMax);
        QTEST(speedSamplesOf(s), "kept");
        // A new maximum below 2 leaves the old one in force, so the third row still expects 10.
        QCOMPARE(s.maxSamples(), newMax < 2 ? maxSamples : newMax);
        // The average stays that of what was really seen.
        QCOMPARE(s.averageOfLast(0), speedSamplesWith(100, speedSamplesOf(s)).averageOfLast(0));
    }

    void newMaximumRulesLaterSamples()
    {
        DownloadSpeedSamples s = speedSamplesWith(10, {1, 2, 3, 4});
        s.setMaxSamples(2);
        QCOMPARE(speedSamplesOf(s), (SpeedSamplesList{1, 2}));
        // The interval left open by the helper closes first, then the 9.
        s.addSample(9, 5000);
        s.addSample(0, 5001);
        // Second 5000 closes the helper's interval with its 0, making 1, 2, 0, cut to 2, 0; second
        // 5001 adds the 9 and pushes out the 2.
        QCOMPARE(speedSamplesOf(s), (SpeedSamplesList{0, 9}));

        // A log made with one entry keeps just the newest.
        DownloadSpeedSamples one = speedSamplesWith(1, {5, 6, 7});
        QCOMPARE(speedSamplesOf(one), SpeedSamplesList{7});
    }
};

QTEST_APPLESS_MAIN(TestDownloadSpeedSamples)
#include "tst_downloadspeedsamples.moc"
