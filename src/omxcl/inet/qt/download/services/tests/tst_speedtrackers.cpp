/*
 * Feeds made-up speeds into the runtime keeper and checks what the speed tracker and the day log
 * built over it remember of them. Speeds go in through run(), a call to updateSpeeds() takes them
 * into the entry of the current second, and that entry joins the log once a later second is
 * sampled. Time is a plain number moved by the tests, and sampling is called by hand, so nothing
 * depends on real seconds. The running signal is emitted by the tests on the tracker's behalf; it
 * starts and stops the sampling timer and, on stopping, clears the histories.
 */
#include "abstractdownloadsspeedtracker.h"
#include "abstractdownloadstotalspeedtracker.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "testparentsumminfosource.h"

#include <QTest>

namespace {
using SpeedLog = QList<qint64>;

SpeedLog speedLogOf(const DownloadSpeedSamples& s)
{
    return SpeedLog(s.samples().cbegin(), s.samples().cend());
}

// The speed tracker on an injected clock, with the downloads tracker's
// running signal given by the test.
struct SpeedRig
{
    qint64 now = 1700000000;
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTime =
        QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
    QSharedPointer<TestParentSummInfoSource> parents = QSharedPointer<TestParentSummInfoSource>::create();
    // This tracker gets empty keepers of its own, not the runTime above, so the downloads of a
    // test cannot make it signal running or stopped by itself.
    QSharedPointer<AbstractDownloadsTracker> tracker = QSharedPointer<AbstractDownloadsTracker>::create(
        QSharedPointer<AbstractDownloadsInfosKeeper>::create(),
        QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create(), parents, AbstractDownloadsTracker::ExcludeFn());
    QSharedPointer<AbstractDownloadsSpeedTracker> speeds;

    explicit SpeedRig(bool payload = false)
    {
        speeds = QSharedPointer<AbstractDownloadsSpeedTracker>::create(runTime, parents, tracker, payload, 60, 180);
        // The clock reads the rig's own field through its address, so changing now moves the
        // tracker's time at once.
        speeds->setClock([this] { return now; });
        // Sampling is switched on as if a first download had started.
        emit tracker->downloadsRunning(true);
    }
    void run(qint64 id, qint64 down, qint64 up = 0, bool running = true)
    {
        AbstractDownloadLiveState live;
        live.running = running;
        live.downloadSpeed = down;
        live.uploadSpeed = up;
        // Payload speeds are half the full ones, so a result tells which of the two the tracker
        // read: 1000 in gives 500 when payload was asked for.
        live.payloadDownloadSpeed = down / 2;
        live.payloadUploadSpeed = up / 2;
        runTime->setLiveState(id, live);
    }
    // One sampling per second of wall clock.
    void sample(int seconds = 1)
    {
        // The clock steps after each sampling, so the last second sampled is still open: n
        // samplings from a fresh start close n - 1 entries, and sample(3) leaves two in the log.
        for (int i = 0; i < seconds; ++i) {
            speeds->updateSpeeds();
            ++now;
        }
    }
    SpeedLog downloadLog(qint64 id) const
    {
        const auto h = speeds->speedSamples(id);
        // A lone -1 stands for no history at all, which an empty log could not be told from.
        return h ? speedLogOf(h->downloadSamples) : SpeedLog{-1};
    }
};
} // namespace

class TestSpeedTrackers : public QObject
{
    Q_OBJECT
private slots:
    void oneEntryPerSecondAtMostSixty()
    {
        SpeedRig rig;
        QCOMPARE(rig.speeds->samplingTimer().interval(), 1000);
        // The timer is real, but no test here runs the event loop, so it does not add samplings
        // between the explicit ones.
        QVERIFY(rig.speeds->samplingTimer().isActive());
        rig.run(1, 100, 10);
        rig.speeds->updateSpeeds();
        rig.run(1, 300, 5);
        rig.speeds->updateSpeeds(); // the same second: raises the entry
        rig.now += 1;
        rig.run(1, 200, 1);
        rig.sample();
        // The first second saw 100 and then 300 and keeps the larger. The 200 belongs to the next
        // second, which is still open, so it shows in the current total but not in the log.
        QCOMPARE(rig.downloadLog(1), SpeedLog{300});
        // Upload keeps its own peak: 10 came first and the later 5 did not lower it.
        QCOMPARE(speedLogOf(rig.speeds->speedSamples(1)->uploadSamples), SpeedLog{10});
        QCOMPARE(rig.speeds->totalDownloadSpeed(), 200);
        QCOMPARE(speedLogOf(rig.speeds->totalDownloadSpeedSamples()), SpeedLog{300});

        // A hundred more samplings close 100 more seconds, 101 with the first. The log of the
        // download is cut to 60, while the longer total log still holds them all.
        rig.sample(100);
        QCOMPARE(rig.downloadLog(1).size(), 60);
        QCOMPARE(rig.speeds->totalDownloadSpeedSamples().size(), 101u);
        // Zero asks for the whole log: the 10 lies in the oldest of the 101 entries.
        QCOMPARE(rig.speeds->totalUploadSpeedSamples().maxOfLast(0), 10);
    }

    void firstDownloadTimeAndSilentStart()
    {
        SpeedRig rig;
        rig.run(2, 0, 50);
        rig.sample(5);
        const auto history = rig.speeds->speedSamples(2);
        // Five samplings closed four upload entries, but the download side has seen only zeros and
        // has not started, so it has neither entries nor a start time.
        QVERIFY(history->downloadSamples.isEmpty());
        QCOMPARE(history->downloadSamples.intervalStart(), 0);
        QCOMPARE(history->firstDownloadTime, 0);
        QCOMPARE(history->uploadSamples.size(), 4u);
        const qint64 firstByte = rig.now;
        rig.run(2, 40, 50);
        rig.sample();
        rig.run(2, 0, 50);
        rig.sample(3); // zeros count once a value was seen
        QCOMPARE(history->firstDownloadTime, firstByte);
        // The second with 40 and the two zero seconds after it are closed; the third zero is still
        // open.
        QCOMPARE(speedLogOf(history->downloadSamples), (SpeedLog{40, 0, 0}));
    }

    void payloadSpeedsWhenAsked()
    {
        SpeedRig rig(true);
        rig.run(3, 1000, 400);
        rig.sample(2);
        QCOMPARE(rig.downloadLog(3), SpeedLog{500});
        QCOMPARE(rig.speeds->totalUploadSpeed(), 200);
    }

    void clockSetBackClearsTheLog()
    {
        SpeedRig rig;
        rig.run(1, 10);
        rig.sample(10);
        QCOMPARE(rig.downloadLog(1).size(), 9);
        // An hour back, the nine entries would lie in the future. The log starts afresh from the
        // new time, and three samplings close two entries in it.
        rig.now -= 3600;
        rig.sample(3);
        QCOMPARE(rig.downloadLog(1), (SpeedLog{10, 10}));
        QCOMPARE(rig.speeds->totalDownloadSpeedSamples().size(), 2u);
    }

    void historiesFollowRunningAndSummaries()
    {
        SpeedRig rig;
        rig.run(1, 10);
        rig.sample(3);
        const auto kept = rig.speeds->speedSamples(1);
        rig.run(1, 10); // still running: the history stays
        QCOMPARE(rig.speeds->speedSamples(1), kept);
        // Stopping drops the history from the tracker, and the next start makes a new one instead
        // of continuing the old.
        rig.run(1, 0, 0, false);
        QVERIFY(!rig.speeds->speedSamples(1));
        QCOMPARE(speedLogOf(kept->downloadSamples).size(), 2); // a reader keeps its copy
        rig.run(1, 10);
        QVERIFY(rig.speeds->speedSamples(1) != kept);
        // A removed record takes its history along even though it was running.
        rig.runTime->forceRemove({1});
        QVERIFY(!rig.speeds->speedSamples(1));

        AbstractDownloadSummInfo parent;
        parent.live.edit().running = true;
        parent.live.edit().downloadSpeed = 70;
        rig.parents->summaries.insert(9, parent);
        // Parents have no record in the runtime keeper; the tracker looks up their summary when
        // this signal names them, and drops the history when the summary is gone.
        emit rig.parents->parentSummInfoChanged({9});
        rig.sample(3);
        QCOMPARE(speedLogOf(rig.speeds->parentSpeedSamples(9)->downloadSamples), (SpeedLog{70, 70}));
        QCOMPARE(rig.speeds->totalDownloadSpeed(), 0); // parents add nothing to the totals
        rig.parents->summaries.remove(9);
        emit rig.parents->parentSummInfoChanged({9});
        QVERIFY(!rig.speeds->parentSpeedSamples(9));
    }

    void resetGivesFreshHistoriesToTheRunningOnes()
    {
        SpeedRig rig;
        rig.run(1, 10);
        rig.run(4, 10);
        rig.sample(3);
        const auto before = rig.speeds->speedSamples(1);
        AbstractDownloadRunTimeInfo running;
        running.live.edit().running = true;
        AbstractDownloadRunTimeInfo idle;
        // Download 1 runs before and after, yet gets a new, empty history; 2 is idle and gets
        // none; 3 is new and running; 4 is no longer in the keeper.
        rig.runTime->reset({{1, running}, {2, idle}, {3, running}});
        QVERIFY(rig.speeds->speedSamples(1) && rig.speeds->speedSamples(1) != before);
        QVERIFY(rig.speeds->speedSamples(1)->downloadSamples.isEmpty());
        QVERIFY(!rig.speeds->speedSamples(2));
        QVERIFY(rig.speeds->speedSamples(3));
        QVERIFY(!rig.speeds->speedSamples(4)); // gone with the reset
        QVERIFY(rig.speeds->totalDownloadSpeedSamples().isEmpty());

        // A tracker made over a filled keeper reads it at once.
        AbstractDownloadsSpeedTracker late(rig.runTime, rig.parents, rig.tracker, false, 60, 180);
        QVERIFY(late.speedSamples(1) && late.speedSamples(3));
        QVERIFY(!late.speedSamples(2));
    }

    void lastDownloadStoppingClearsEverything()
    {
        SpeedRig rig;
        rig.run(1, 10, 1);
        AbstractDownloadSummInfo parent;
        parent.live.edit().running = true;
        rig.parents->summaries.insert(9, parent);
        emit rig.parents->parentSummInfoChanged({9});
        rig.sample(5);
        emit rig.tracker->downloadsRunning(false);
        QVERIFY(!rig.speeds->samplingTimer().isActive());
        QVERIFY(!rig.speeds->speedSamples(1) && !rig.speeds->parentSpeedSamples(9));
        // Download 1 still has speed 10 in the keeper, so the zero comes from the stop signal and
        // not from a new sampling.
        QCOMPARE(rig.speeds->totalDownloadSpeed(), 0);
        QCOMPARE(rig.speeds->totalUploadSpeed(), 0);
        QVERIFY(rig.speeds->totalDownloadSpeedSamples().isEmpty() && rig.speeds->totalUploadSpeedSamples().isEmpty());
        QCOMPARE(rig.speeds->totalDownloadSpeedSamples().intervalStart(), 0);
        emit rig.tracker->downloadsRunning(true);
        QVERIFY(rig.speeds->samplingTimer().isActive());
    }

    void samplesCountChanges()
    {
        SpeedRig rig;
        rig.run(1, 10);
        rig.sample(11); // ten entries
        rig.speeds->setSamplesCount(30);
        const auto history = rig.speeds->speedSamples(1);
        QCOMPARE(history->downloadSamples.maxSamples(), 30u);
        QCOMPARE(rig.downloadLog(1).size(), 10); // no zeros added
        QCOMPARE(history->downloadSamples.averageOfLast(0), 10);
        // Shrinking keeps five of the ten entries, and growing before it kept them all.
        rig.speeds->setSamplesCount(5);
        QCOMPARE(rig.downloadLog(1), (SpeedLog{10, 10, 10, 10, 10}));

        // Zero and negative counts are ignored, so the 5 stays.
        rig.speeds->setSamplesCount(0);
        rig.speeds->setSamplesCount(-3);
        QCOMPARE(rig.speeds->samplesCount(), 5);
        rig.speeds->setSamplesCount(1);
        QCOMPARE(rig.speeds->samplesCount(), 1);
        QCOMPARE(history->downloadSamples.maxSamples(), 5u); // below 2 is not applied to a log
        rig.run(2, 20);
        rig.sample(4);
        // Four samplings close three seconds, but a history made while the count is 1 holds a
        // single entry.
        QCOMPARE(rig.downloadLog(2), SpeedLog{20});
    }

    void dayLogKeepsMinutePeaks()
    {
        SpeedRig rig;
        qint64 now = rig.now;
        // The day log has a clock of its own, the local now. Only that one moves in this test; the
        // rig's stays in its first second.
        AbstractDownloadsTotalSpeedTracker day(rig.speeds, 1440, 60, nullptr, [&now] { return now; });
        rig.run(1, 0);
        // 1500 minutes: a peak of minute + 1 in the middle of each minute.
        for (int minute = 0; minute < 1500; ++minute) {
            for (int second = 0; second < 60; ++second) {
                rig.run(1, second == 30 ? minute + 1 : 5);
                rig.speeds->updateSpeeds();
                day.update();
                ++now;
            }
        }
        // Read at the first second of minute 1501: the 1500th has just closed.
        const auto& log = day.downloadSpeedSamples();
        QCOMPARE(log.size(), 1440u);
        // The peaks run from 1 to 1500 and the log holds 1440, so the oldest 60 have gone and the
        // front is 61.
        QCOMPARE(log.samples().front(), 1500 - 1440 + 1);
        QCOMPARE(log.samples().back(), 1500);
        QCOMPARE(log.maxOfLast(0), 1500);
        // It takes zeros, never a clearing, while nothing runs, and nothing ticks then.
        emit rig.tracker->downloadsRunning(false);
        QVERIFY(!rig.speeds->samplingTimer().isActive());
        now += 120;
        QCOMPARE(day.downloadSpeedSamples().size(), 1440u);
        QCOMPARE(day.downloadSpeedSamples().samples().back(), 0);
        // Two minutes of zeros closed meanwhile.
        QCOMPARE(day.downloadSpeedSamples().samples().front(), 1500 - 1440 + 1 + 2);
        // The two zeros take the last two places, indices 1438 and 1439, which puts the 1500 at
        // 1437 and moves the front from 61 to 63.
        QCOMPARE(day.downloadSpeedSamples().samples().at(1440 - 3), 1500);
        QCOMPARE(day.downloadSpeedSamples().maxOfLast(0), 1500);
        // A day later the peaks are gone, as a tick a second would have rotated them out.
        now += 86400;
        QCOMPARE(day.downloadSpeedSamples().maxOfLast(0), 0);
        QCOMPARE(day.downloadSpeedSamples().size(), 1440u);

        // Running again, the sampling's tick is its tick.
        rig.run(1, 777);
        emit rig.tracker->downloadsRunning(true);
        QVERIFY(rig.speeds->samplingTimer().isActive());
        // Firing the timer's signal by name stands in for a second of waiting and shows that the
        // day log is updated by the same tick.
        QMetaObject::invokeMethod(&rig.speeds->samplingTimer(), "timeout");
        QCOMPARE(day.downloadSpeedSamples().intervalMax(), 777);
    }
};

QTEST_GUILESS_MAIN(TestSpeedTrackers)
#include "tst_speedtrackers.moc"
