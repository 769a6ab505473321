/*
 * Tests two timer-driven classes on fake downloads: the updater that copies the live state and
 * file types of downloads into the run-time keeper, and the tracker that keeps peaks of connection
 * counts per second. Keepers and pack are the real classes. Most tests fire the timer's signal by
 * hand through a rig's tick(), so a refresh happens exactly where the test puts it; the tracker
 * also reads its time from the rig. The first test instead waits for the real timer.
 */
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <numeric>
#include "../../../../../tests/downloadobjects/fakedownload.h"
#include "inet/qt/download/abstractdownloadspack.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsnetworkconnectionstracker.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfosupdater.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"

namespace {

// A download with figures of its own: speeds by direction and kind, details.
class FiguresDownload : public FakeDownload
{
public:
    using FakeDownload::FakeDownload;
    qint64 baseSpeed = 1000;
    QMap<QString, QVariant> ownDetails{{QStringLiteral("server"), QStringLiteral("nginx")}};

    // Each combination gives a different figure, so a mixed-up argument shows: with a base of
    // 1000, download is 1000, upload 1001, payload download 1010 and payload upload 1011.
    qint64 speed(NetworkTrafficDirection direction, bool payload) const override
    {
        return baseSpeed + (direction == NetworkTrafficDirection::Upload ? 1 : 0) + (payload ? 10 : 0);
    }
    QMap<QString, QVariant> details() const override { return ownDetails; }
};

// One section spans the whole file, so the file is complete when done equals size. A priority of 0
// makes it one that is not selected.
AbstractDownloadFileInfo fileOfType(int type, qint64 size, qint64 done, int priority = 10)
{
    AbstractDownloadFileInfo f;
    f.details.edit().type = type;
    f.size = size;
    f.priority = priority;
    f.sections = {AbstractDownloadFileSection{0, size, done}};
    return f;
}

// The updater is declared last and so is destroyed before the rig lets go of the keepers.
struct UpdaterRig
{
    QSharedPointer<AbstractDownloadsInfosKeeper> infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTime =
        QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
    std::unique_ptr<AbstractDownloadsRunTimeInfosUpdater> updater;

    // Separate from construction, so a test can fill the keepers before the updater first sees
    // them.
    void create()
    {
        updater = std::make_unique<AbstractDownloadsRunTimeInfosUpdater>(infos, runTime);
        updater->setTicksByHand(true);
    }
    // QTimer::timeout is a private signal that code outside QTimer cannot emit, hence the call by
    // name.
    void tick() { QMetaObject::invokeMethod(updater->timer(), "timeout"); }
    AbstractDownloadLiveState live(qint64 id) const { return runTime->info(id).live; }
    quint64 flags(qint64 id) const { return runTime->info(id).flags; }
};

// A pack of two downloads and a clock in whole seconds that moves only when a test changes now.
struct TrackerRig
{
    QSharedPointer<AbstractDownloadsPack> pack = QSharedPointer<AbstractDownloadsPack>::create();
    QSharedPointer<FakeDownload> d1 = QSharedPointer<FakeDownload>::create(1);
    QSharedPointer<FakeDownload> d2 = QSharedPointer<FakeDownload>::create(2);
    qint64 now = 1700000000;
    std::unique_ptr<AbstractDownloadsNetworkConnectionsTracker> tracker;

    TrackerRig()
    {
        pack->addDownload(d1);
        pack->addDownload(d2);
    }
    void create(quint64 samples)
    {
        tracker = std::make_unique<AbstractDownloadsNetworkConnectionsTracker>(pack, samples);
        // The clock can be set only once the tracker exists, so a sample taken in its constructor
        // uses the real time.
        tracker->setClock([this] { return now; });
    }
    void tick() { QMetaObject::invokeMethod(tracker->timer(), "timeout"); }
    // Spreads the connections over two hosts; the tests expect their sum, so 4 and 1 count as 5.
    static void setConnections(FakeDownload& d, int a, int b)
    {
        d.connections = {{QtHostAndPort(QStringLiteral("a.invalid"), 443), a},
                         {QtHostAndPort(QStringLiteral("b.invalid"), 443), b}};
    }
};

} // namespace

// Each test builds its own rig, so no state passes from one to the next.
class TestRunTimeInfosUpdater : public QObject
{
    Q_OBJECT

private slots:
    // The refresh ticks while a download runs, and again when one runs again.
    void ticksOnlyWhileADownloadRuns()
    {
        UpdaterRig rig;
        // Made without rig.create(), which would switch to ticks by hand; this test needs the
        // timer to run by itself.
        rig.updater = std::make_unique<AbstractDownloadsRunTimeInfosUpdater>(rig.infos, rig.runTime);
        QTimer* timer = rig.updater->timer();
        QVERIFY(!timer->isActive());
        FiguresDownload d(1);
        rig.updater->registerDownload(&d, true);
        QVERIFY(!timer->isActive());
        // The speed is changed after the start, so only a later refresh can bring it in. The
        // second round starts with 2000 still set and waits for 3000, which shows that the timer
        // works again after a stop.
        for (qint64 speed : {2000, 3000}) {
            d.setRunning(true);
            QVERIFY(timer->isActive());
            QCOMPARE(timer->interval(), 1000);
            d.baseSpeed = speed;
            QTRY_COMPARE_WITH_TIMEOUT(rig.live(1).downloadSpeed, speed, 5000);
            d.setRunning(false);
            QVERIFY(!timer->isActive());
        }
        d.setRunning(true);
        // Unregistering must stop the timer too, though the download itself still runs.
        rig.updater->registerDownload(&d, false);
        QVERIFY(!timer->isActive());
    }

    void liveStateFollowsTheDownload()
    {
        UpdaterRig rig;
        rig.create();
        QCOMPARE(rig.updater->timer()->interval(), 1000);
        FiguresDownload d(7);
        // Tasks, progress and connections are set before registering, so the empty values checked
        // below come from the download not running and not from a lack of data.
        d.tasks = 0x1;
        d.progress = {{AbstractDownloadTask(1), {5, 10}}};
        d.connections = {{QtHostAndPort(QStringLiteral("h.invalid"), 80), 2}};
        // A bit of another part of the engine survives registering.
        rig.runTime->updateFlags(7, AbstractDownloadRunTimeInfo::FlagAnimated, AbstractDownloadRunTimeInfo::FlagAnimated);

        rig.updater->registerDownload(&d, true);
        auto live = rig.live(7);
        QVERIFY(!live.running);
        QCOMPARE(live.downloadSpeed, qint64(0));
        QCOMPARE(live.payloadUploadSpeed, qint64(0));
        QCOMPARE(live.tasks, quint64(0));
        QVERIFY(live.tasksProgress.isEmpty());
        QVERIFY(live.connections.isEmpty());
        QCOMPARE(live.details, d.ownDetails); // details even when not running
        // Registering adds bit 0x1 to the flags; it is unrelated to the task bit of the same
        // value.
        QCOMPARE(rig.flags(7), quint64(0x1 | AbstractDownloadRunTimeInfo::FlagAnimated));
        QVERIFY(!rig.updater->isTrackedRunning(7));

        d.setRunning(true);
        live = rig.live(7);
        QVERIFY(live.running);
        QCOMPARE(live.downloadSpeed, qint64(1000));
        QCOMPARE(live.uploadSpeed, qint64(1001));
        QCOMPARE(live.payloadDownloadSpeed, qint64(1010));
        QCOMPARE(live.payloadUploadSpeed, qint64(1011));
        QCOMPARE(live.tasks, quint64(1));
        QCOMPARE(live.tasksProgress, d.progress);
        QCOMPARE(live.connections, d.connections);

        // Refreshes store new figures and stay silent when nothing changed.
        QSignalSpy changed(rig.runTime.data(), &AbstractDownloadsRunTimeInfosKeeper::changed);
        // The start has already stored these figures, so a refresh that finds them equal must not
        // announce anything.
        rig.tick();
        QCOMPARE(changed.size(), 0);
        d.baseSpeed = 2000;
        rig.tick();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(rig.live(7).downloadSpeed, qint64(2000));

        // Stopping is shown only while the download says so.
        emit d.stopping();
        QVERIFY(!rig.live(7).stopping);
        d.stoppingState = true;
        emit d.stopping();
        QVERIFY(rig.live(7).stopping);
        d.stoppingState = false;

        // Stopped: zero speeds, no tasks or connections, details kept; no more refreshes.
        d.setRunning(false);
        live = rig.live(7);
        QVERIFY(!live.running && !live.stopping);
        QCOMPARE(live.downloadSpeed, qint64(0));
        QCOMPARE(live.uploadSpeed, qint64(0));
        QCOMPARE(live.payloadDownloadSpeed, qint64(0));
        QCOMPARE(live.payloadUploadSpeed, qint64(0));
        QCOMPARE(live.tasks, quint64(0));
        QVERIFY(live.connections.isEmpty());
        QCOMPARE(live.details, d.ownDetails);
        // A new speed makes a stray refresh visible: the record would no longer read 0.
        d.baseSpeed = 3000;
        rig.tick();
        QCOMPARE(rig.live(7).downloadSpeed, qint64(0));

        // A start that arrives after the download stopped again is ignored.
        emit d.running(true);
        QVERIFY(!rig.live(7).running);
        QVERIFY(!rig.updater->isTrackedRunning(7));

        // Files operations bit.
        emit d.performingFilesOperations(true);
        QVERIFY(rig.flags(7) & 0x100);
        emit d.performingFilesOperations(false);
        QVERIFY(!(rig.flags(7) & 0x100));

        // Unregistered while running: live part empty, bit 0x1 gone, others kept.
        d.setRunning(true);
        rig.updater->registerDownload(&d, false);
        QCOMPARE(rig.live(7), AbstractDownloadLiveState());
        QCOMPARE(rig.flags(7), quint64(AbstractDownloadRunTimeInfo::FlagAnimated));
        QVERIFY(!rig.updater->isRegistered(7));
        // Neither the start signal nor a tick may reach the record now, although the download
        // really is running.
        d.baseSpeed = 4000;
        emit d.running(true);
        rig.tick();
        QCOMPARE(rig.live(7), AbstractDownloadLiveState());
    }

    // What a running download announces is stored then, not at the next refresh.
    void announcedTasksAreStoredAtOnce()
    {
        UpdaterRig rig;
        rig.create();
        FakeDownload d(5);
        rig.updater->registerDownload(&d, true);
        d.setRunning(true);
        QCOMPARE(rig.live(5).tasks, quint64(0));
        // No tick follows in this test, so only the signal can have carried the new value into the
        // record.
        d.tasks = 0x1;
        emit d.tasksChanged();
        QCOMPARE(rig.live(5).tasks, quint64(0x1));
        // A stopped download's record keeps no tasks.
        d.setRunning(false);
        // The download still reports task 0x1 here, so the 0 shows that its stopped state decides.
        emit d.tasksChanged();
        QCOMPARE(rig.live(5).tasks, quint64(0));
    }

    void filesOperationsOfAnUnknownDownloadCreateNoRecord()
    {
        UpdaterRig rig;
        rig.create();
        FakeDownload d(9);
        rig.updater->registerDownload(&d, true);
        // Takes the record away while the download stays registered, so the updater meets an id
        // that the keeper does not know.
        rig.runTime->forceRemove({9});
        // Clearing a bit of a missing record has nothing to do and must not create one; setting it
        // does. The new record holds 0x100 alone, without the bit that registering had set.
        emit d.performingFilesOperations(false);
        QVERIFY(!rig.runTime->contains(9));
        emit d.performingFilesOperations(true);
        QCOMPARE(rig.flags(9), quint64(0x100));
    }

    void filesTypesFollowThePersistentRecords()
    {
        UpdaterRig rig;
        AbstractDownloadPersistentInfo media;
        // Only the audio file counts at first: the video is half done, and the third file is
        // complete but has priority 0.
        media.files = {fileOfType(AudioFile, 10, 10), fileOfType(VideoFile, 10, 5), fileOfType(UnknownFile, 5, 5, 0)};
        rig.infos->add(1, media);
        rig.create(); // a keeper that already holds records is read at once
        QCOMPARE(rig.runTime->info(1).allFilesTypes, qint64(1) << AudioFile);

        // Completing the video's only section adds its bit beside the audio one.
        media.files[1].sections.first().done = 10;
        rig.infos->update(1, media);
        QCOMPARE(rig.runTime->info(1).allFilesTypes, (qint64(1) << AudioFile) | (qint64(1) << VideoFile));

        // A record the run-time keeper does not know yet gets one.
        AbstractDownloadPersistentInfo plain;
        plain.files = {fileOfType(UnknownFile, 3, 3)};
        rig.infos->add(2, plain);
        QVERIFY(!rig.runTime->contains(2)); // additions are not followed
        rig.infos->update(2, plain);
        QVERIFY(rig.runTime->contains(2));
        // A mask of 1 is bit 0, the bit of UnknownFile.
        QCOMPARE(rig.runTime->info(2).allFilesTypes, qint64(1));

        AbstractDownloadsInfosKeeper::InfosHash loaded;
        auto video = QSharedPointer<AbstractDownloadPersistentInfo>::create();
        video->files = {fileOfType(VideoFile, 1, 1)};
        loaded.insert(3, video);
        QSignalSpy added(rig.runTime.data(), &AbstractDownloadsRunTimeInfosKeeper::added);
        rig.infos->reset(loaded);
        QCOMPARE(rig.runTime->info(3).allFilesTypes, qint64(1) << VideoFile);
        QCOMPARE(added.size(), 1); // one announcement for the whole pass
    }

    // A reset of many records takes their types on two threads, in halves
    // merged by id: every record gets its own mask (only selected, complete
    // files count), all in one announcement of the ids in rising order.
    void largeResetWritesEveryRecordsTypesAtOnce()
    {
        UpdaterRig rig;
        rig.create();
        // States the expected mask apart from the updater. Id 7 gives bit 2 and the video bit; id
        // 11 gives 0, since its files are incomplete; id 77 gives 0 as well, as the rule for 11
        // outweighs the one for 7.
        const auto maskOf = [](qint64 id) {
            const qint64 done = (qint64(1) << (id % 5)) | (id % 7 == 0 ? qint64(1) << VideoFile : 0);
            return id % 11 == 0 ? qint64(0) : done;
        };
        AbstractDownloadsInfosKeeper::InfosHash loaded;
        // An odd count cannot split into equal halves, so the merge has to cope with 10000 ids on
        // one side and 10001 on the other.
        constexpr qint64 count = 20001;
        for (qint64 id = 1; id <= count; ++id) {
            auto info = QSharedPointer<AbstractDownloadPersistentInfo>::create();
            const bool complete = id % 11 != 0;
            // The second file is never complete, so its audio bit must not appear unless the first
            // file brings it.
            info->files = {fileOfType(int(id % 5), 4, complete ? 4 : 1), fileOfType(AudioFile, 2, 1)};
            if (id % 7 == 0)
                info->files.append(fileOfType(VideoFile, 1, complete ? 1 : 0));
            loaded.insert(id, info);
        }
        QSignalSpy added(rig.runTime.data(), &AbstractDownloadsRunTimeInfosKeeper::added);
        rig.infos->reset(loaded);
        QCOMPARE(added.size(), 1);
        // The records were loaded from a hash, which has no useful order; the announcement must
        // still list 1 to 20001 rising.
        QList<qint64> expected(count);
        std::iota(expected.begin(), expected.end(), qint64(1));
        QCOMPARE(added.at(0).at(0).value<QList<qint64>>(), expected);
        for (qint64 id = 1; id <= count; ++id) {
            // Compared by hand so that a failure names the download and the mask it got.
            if (rig.runTime->info(id).allFilesTypes != maskOf(id))
                QFAIL(qPrintable(QStringLiteral("download %1: %2").arg(id).arg(rig.runTime->info(id).allFilesTypes)));
        }
    }

    // A reset while the run-time records are held back (the engine's load)
    // takes the types beside and writes them as the span ends, into its one
    // announcement; a change before that end is written after them, and an
    // updater gone by then writes nothing.
    void heldBackResetWritesItsTypesIntoTheSpan()
    {
        UpdaterRig rig;
        rig.create();
        // Every third id is a video: of the ids checked below, 3, 15000 and 30000 are, and 1 is
        // audio.
        const auto typeOf = [](qint64 id) { return id % 3 == 0 ? VideoFile : AudioFile; };
        AbstractDownloadsInfosKeeper::InfosHash loaded;
        for (qint64 id = 1; id <= 30000; ++id) {
            auto info = QSharedPointer<AbstractDownloadPersistentInfo>::create();
            info->files = {fileOfType(typeOf(id), 1, 1)};
            loaded.insert(id, info);
        }
        QSignalSpy added(rig.runTime.data(), &AbstractDownloadsRunTimeInfosKeeper::added);
        QSignalSpy changed(rig.runTime.data(), &AbstractDownloadsRunTimeInfosKeeper::changed);
        // Suspended before the reset, so the types have to wait for the end of the span.
        rig.runTime->suspendNotifications();
        rig.infos->reset(loaded);
        AbstractDownloadPersistentInfo archive;
        archive.files = {fileOfType(UnknownFile, 1, 1)};
        // Id 29999 was loaded as audio, since 29999 % 3 is 2. The reset's types must not overwrite
        // this later record.
        rig.infos->update(29999, archive);
        rig.runTime->resumeNotifications();
        QCOMPARE(added.size(), 1);
        QCOMPARE(added.at(0).at(0).value<QList<qint64>>().size(), 30000);
        // The update inside the span concerns a record that is new in it, so it goes out as part
        // of the addition and not as a change.
        QCOMPARE(changed.size(), 0);
        for (qint64 id : {qint64(1), qint64(3), qint64(15000), qint64(30000)})
            QCOMPARE(rig.runTime->info(id).allFilesTypes, qint64(1) << typeOf(id));
        QCOMPARE(rig.runTime->info(29999).allFilesTypes, qint64(1) << UnknownFile);

        UpdaterRig gone;
        gone.create();
        gone.runTime->suspendNotifications();
        gone.infos->reset(loaded);
        // The updater goes while its types still wait to be written; the keeper outlives it and
        // resumes without them, so no record appears.
        gone.updater.reset();
        gone.runTime->resumeNotifications();
        QVERIFY(!gone.runTime->contains(1));
    }

    void connectionsPeaksPerSecond()
    {
        TrackerRig rig;
        // Peaks of three seconds are kept.
        rig.create(3);
        QCOMPARE(rig.tracker->timer()->interval(), 1000);
        QVERIFY(!rig.tracker->timer()->isActive());
        // -1 stands for a download that is not tracked; 0, below, for one that is tracked but has
        // no full second yet.
        QCOMPARE(rig.tracker->maxConnectionsCount(1), -1);

        TrackerRig::setConnections(*rig.d1, 2, 1);
        rig.d1->setRunning(true);
        QVERIFY(rig.tracker->timer()->isActive());
        QCOMPARE(rig.tracker->maxConnectionsCount(1), 0); // within the first second
        // Raises the count from 3 to 5 within the same second, so the tick must lift that second's
        // peak without publishing it.
        TrackerRig::setConnections(*rig.d1, 4, 1);
        rig.tick();
        QCOMPARE(rig.tracker->maxConnectionsCount(1), 0);
        rig.now += 1;
        // Set after the clock moved, so the single connection belongs to the second second, and
        // the tick closes the first with its peak of 5.
        TrackerRig::setConnections(*rig.d1, 1, 0);
        rig.tick();
        QCOMPARE(rig.tracker->maxConnectionsCount(1), 5); // the first second's peak

        // Only the last three seconds count.
        for (int i = 0; i < 3; ++i) {
            rig.now += 1;
            rig.tick();
        }
        QCOMPARE(rig.tracker->maxConnectionsCount(1), 1);

        // The clock went back: sampling starts again.
        rig.now -= 100;
        rig.tick();
        // The old peak of 1 is gone, and the restarted second is not over yet.
        QCOMPARE(rig.tracker->maxConnectionsCount(1), 0);

        // A second download starting does not reset the first.
        TrackerRig::setConnections(*rig.d1, 3, 0);
        // Closes the restarted second, sampled with 1 connection. The 3 set just above falls into
        // the new second, so the result below is still 1.
        rig.now += 1;
        rig.tick();
        rig.d2->setRunning(true);
        QCOMPARE(rig.tracker->maxConnectionsCount(1), 1);
        QCOMPARE(rig.tracker->maxConnectionsCount(2), 0);

        rig.d2->setRunning(false);
        QCOMPARE(rig.tracker->maxConnectionsCount(2), -1);
        // One running download is enough to keep the sampling going.
        QVERIFY(rig.tracker->timer()->isActive());
        rig.d1->setRunning(false); // the pack stops: everything dropped
        QVERIFY(!rig.tracker->timer()->isActive());
        QCOMPARE(rig.tracker->maxConnectionsCount(1), -1);
    }

    void trackerStartsOnAPackThatRuns()
    {
        TrackerRig rig;
        TrackerRig::setConnections(*rig.d2, 6, 0);
        // Running before the tracker exists, so no start signal can reach it; it has to look at
        // the pack when constructed.
        rig.d2->setRunning(true);
        rig.create(180);
        QVERIFY(rig.tracker->timer()->isActive());
        QCOMPARE(rig.tracker->maxConnectionsCount(2), 0);
        QCOMPARE(rig.tracker->maxConnectionsCount(1), -1);
        // The first sample was taken with the real clock, before ours was set.
        rig.tick();
        // The tick before this one went back from real time to the rig's and began a new second;
        // this step ends it with its 6 connections.
        rig.now += 1;
        rig.tick();
        QCOMPARE(rig.tracker->maxConnectionsCount(2), 6);
        // Leaving the pack ends the tracking even though the download was not stopped.
        rig.pack->removeDownloads({2});
        QCOMPARE(rig.tracker->maxConnectionsCount(2), -1);
    }
};

// The macro creates a QCoreApplication without a GUI; the event loop it provides is what lets the
// real timer fire in the first test.
QTEST_GUILESS_MAIN(TestRunTimeInfosUpdater)
#include "tst_runtimeinfosupdater.moc"
