/*
 * Checks the tracker that decides for each final download whether all of its created files are
 * gone, and keeps the answer in two run-time flag bits. Folder and storage events collect as
 * paths, a 1000 ms timer turns them into one scan, and an examination sets the bits and takes or
 * gives up the watch on the folder; ids can also be examined directly. The tests use real files,
 * keepers and locks. Most add their downloads before the tracker starts, because its first pass
 * over everything is only posted at construction and needs the event loop to run.
 */
#include "abstractdownloadsmissingfilestracker.h"
#include "abstractdownloadsmtopshelper.h"
#include "abstractdownloadsruntimeinfosflagstracker.h"
#include "callfromanotherthread.h"
#include "filetasksrig.h"
#include "qt/misc/linuxfilesystemwatcher.h"
#include "qt/misc/qteasyfilesystemwatcher.h"
#include "qt/misc/qtforbiddenstoragesmanager.h"
#include "qt/misc/qtmountedstorageslimitedprovider.h"
#include "qt/misc/qtstoragesmonitor.h"
#include "qtappdefaultlogger.h"
#include "qtapplogger.h"
#include "testfiles.h"
#include "testlogcapture.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <memory>
#include <numeric>

namespace {
constexpr quint64 kChecked = AbstractDownloadRunTimeInfo::AllFilesMissingCheckPerformed;
// The pair has three states in these tests: 0 is undecided, the checked bit alone means not all
// files are missing, and both bits mean that every created file is gone.
constexpr quint64 kCheckedAndMissing = kChecked | AbstractDownloadRunTimeInfo::MissingAllFiles;

// Reaches the protected slots, so that the test plays the 1000 ms timer itself.
class TestableMissingFilesTracker : public AbstractDownloadsMissingFilesTracker
{
public:
    using AbstractDownloadsMissingFilesTracker::AbstractDownloadsMissingFilesTracker;
    using AbstractDownloadsMissingFilesTracker::onFsChanged;
    using AbstractDownloadsMissingFilesTracker::onStorageMounted;

    // Stopping the timer first keeps its own timeout from scanning a second time. The scan runs
    // inside this call, so a test can look at the flags right after it.
    void fireCheckTimer()
    {
        checkTimer()->stop();
        checkAllInsideOfPaths();
    }

    // Queued calls handed to it: the keepers' queued announcements among them.
    std::atomic<int> queuedCalls {0};
    // Qt delivers queued slot calls and queued invokeMethod calls as MetaCall events, so counting
    // them here sees each one before it is handled; direct calls do not pass through. The counter
    // is atomic because the tracker may live in another thread than the test that reads it.
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::MetaCall)
            ++queuedCalls;
        return AbstractDownloadsMissingFilesTracker::event(e);
    }
};

// The members are built in this order, each from those above it or from the base rig. The tracker
// comes last, so it is destroyed before the objects it works with.
struct TrackerRig : FileTasksRig
{
    QSharedPointer<AbstractDownloadsRunTimeInfosFlagsTracker> flagsTracker =
        QSharedPointer<AbstractDownloadsRunTimeInfosFlagsTracker>::create(runTime);
    QSharedPointer<AbstractDownloadsMtOpsHelper> mtOps =
        QSharedPointer<AbstractDownloadsMtOpsHelper>::create(infos, runTime, flagsTracker, locks);
    QSharedPointer<QtStoragesMonitor> storages =
        QSharedPointer<QtStoragesMonitor>::create(QSharedPointer<QtMountedStoragesLimitedProvider>::create());
    QSharedPointer<QtEasyFileSystemWatcher> watcher = QSharedPointer<QtEasyFileSystemWatcher>::create(
        new LinuxFileSystemWatcher, storages, QSharedPointer<QtForbiddenStoragesManager>::create());
    std::unique_ptr<TestableMissingFilesTracker> tracker;

    explicit TrackerRig(const char* name) : FileTasksRig(name) {}

    TestableMissingFilesTracker& start()
    {
        tracker = std::make_unique<TestableMissingFilesTracker>(infos, runTime, watcher, storages, mtOps);
        return *tracker;
    }
    // The canonical form: the watcher reports paths as the system gives them.
    QString folder(const QString& name) const
    {
        // The folder has to exist first, since canonicalPath() returns an empty string for a path
        // that does not.
        QDir().mkpath(path(name));
        return QDir(path(name)).canonicalPath();
    }
    // Names in `created` are flagged as created and also written to disk, those in `notCreated`
    // are only listed in the record. The record is added after the files are written, so an
    // examination set off by the add already finds them.
    void addDownload(qint64 id, const QString& destination, const QStringList& created,
                     const QStringList& notCreated = {}, bool final = true)
    {
        AbstractDownloadPersistentInfo info;
        info.moduleUid = QStringLiteral("downloadsprobe");
        info.flags = final ? AbstractDownloadPersistentInfo::FlagFinalDownload : 0;
        info.destination.type = DdtFolder;
        info.destination.path = destination;
        for (const QString& name : created + notCreated) {
            AbstractDownloadFileInfo file;
            file.path = name;
            file.size = 4;
            file.flags = created.contains(name) ? AbstractDownloadFileInfo::FileCreated : 0;
            info.files.append(file);
            if (created.contains(name))
                writeFile(destination + "/" + name, "data");
        }
        infos->add(id, info);
    }
    // Masks out the other run-time bits, so a test can compare for equality while, say,
    // PerformingFilesOperations is set.
    quint64 bits(qint64 id) const { return runTime->info(id).flags & kCheckedAndMissing; }
    QString watched(qint64 id) const { return tracker->watchedFolder(id); }
    // The watches are set up by the watcher's back end a moment later.
    bool watcherReady() const
    {
        const auto paths = watcher->watchedPaths();
        // all_of is true for an empty list, so without the first condition a watcher that has no
        // paths yet would count as ready.
        return !paths.isEmpty() && std::all_of(paths.cbegin(), paths.cend(), [](const auto& p) { return p.watching; });
    }
};
} // namespace

class TestMissingFilesTracker : public QObject
{
    Q_OBJECT
private slots:
    void filesGoneAndOneBackWithTheRealWatcher()
    {
        TestLogCapture log;
        QtAppDefaultLogger::instance()->setVerbosityLevel(4);
        TrackerRig rig("missing-watcher");
        const QString root = rig.folder("root");
        const QString dl = rig.folder("root/dl");
        rig.addDownload(1, dl, {"a.bin", "sub/b.bin"}, {"never.bin"});
        // Its neighbour keeps the parent folder watched once the first download's folder is not.
        rig.addDownload(2, root, {"keep.bin"});
        auto& tracker = rig.start();
        QTRY_COMPARE(rig.bits(1), kChecked); // the full check posted at construction
        QCOMPARE(rig.bits(2), kChecked);
        QCOMPARE(rig.watched(1), dl);
        // Files removed before the back end watches the folder might raise no event, and the wait
        // for the timer below would then run out.
        QTRY_VERIFY(rig.watcherReady());

        QVERIFY(QFile::remove(dl + "/a.bin"));
        QVERIFY(QFile::remove(dl + "/sub/b.bin"));
        QTRY_VERIFY(tracker.checkTimer()->isActive());
        QCOMPARE(tracker.checkTimer()->interval(), 1000);
        QVERIFY(tracker.checkTimer()->isSingleShot());
        QCOMPARE(rig.bits(1), kChecked); // not before the debounce ends
        tracker.fireCheckTimer();
        // Both created files are gone; never.bin does not hold this back because it was never
        // created. The folder still exists, yet its watch is given up.
        QCOMPARE(rig.bits(1), kCheckedAndMissing);
        QCOMPARE(rig.bits(2), kChecked);
        QCOMPARE(rig.watched(1), QString());

        // One file of the two is enough to clear the missing bit. The event has to come by way of
        // the neighbour's watch, as this download has none now.
        writeFile(dl + "/sub/b.bin", "back");
        QTRY_VERIFY(tracker.checkTimer()->isActive());
        tracker.fireCheckTimer();
        QCOMPARE(rig.bits(1), kChecked);
        QCOMPARE(rig.watched(1), dl);

        QTRY_COMPARE(log.text().count("[AbstractDownloadsMissingFilesTracker]: 1 missing all files: 1"), 1);
        QTRY_COMPARE(log.text().count("[AbstractDownloadsMissingFilesTracker]: 1 missing all files: 0"), 1);
        // Only a change of the missing bit is logged: the first checks of both downloads found
        // files and added no line.
        QCOMPARE(log.text().count("missing all files"), 2);
    }

    void eventsWithinTheDebounceGiveOneScan()
    {
        TrackerRig rig("missing-debounce");
        const QString dl = rig.folder("dl");
        rig.addDownload(1, dl + "/sub", {"a.bin"});
        auto& tracker = rig.start();
        QTRY_COMPARE(rig.bits(1), kChecked);
        // Setting up may have left the timer running; stopped here, it can only become active
        // through the events below.
        tracker.checkTimer()->stop();

        tracker.onFsChanged(dl);
        tracker.onFsChanged(dl + "/sub");
        tracker.onFsChanged(dl);
        // The folder listed first already covers dl/sub, and the repeated dl adds nothing, so
        // three events leave one path.
        QCOMPARE(tracker.pathsToCheck(), QStringList{dl});
        QVERIFY(tracker.checkTimer()->isActive());
        const quint64 before = tracker.examinationsCount();
        tracker.fireCheckTimer();
        QCOMPARE(tracker.examinationsCount(), before + 1);
        QVERIFY(tracker.pathsToCheck().isEmpty());

        // The other order keeps both; a storage event counts like a folder event.
        tracker.onFsChanged(dl + "/sub");
        tracker.onFsChanged(dl);
        tracker.onStorageMounted(3, false, "/media/stick");
        // The list is expected sorted, not in the order of the events: dl/sub came first and the
        // storage last.
        QCOMPARE(tracker.pathsToCheck(), (QStringList{"/media/stick", dl, dl + "/sub"}));
        tracker.fireCheckTimer();
        // One examination from before plus two now: the download lies inside both dl and dl/sub
        // and is examined for each, while /media/stick holds none.
        QCOMPARE(tracker.examinationsCount(), before + 3);
        // Case counts: another spelling examines nothing.
        tracker.onFsChanged(dl.toUpper());
        tracker.fireCheckTimer();
        QCOMPARE(tracker.examinationsCount(), before + 3);
    }

    // A download under a lock cannot be decided: it is not examined on every
    // pass of the event loop, and it is decided as soon as the lock goes.
    void lockedDownloadWaitsWithoutSpinning()
    {
        TrackerRig rig("missing-locked");
        const QString dl = rig.folder("dl");
        rig.addDownload(1, dl, {"a.bin"});
        // Taken before the tracker starts, so that its very first pass meets a locked download.
        const qint64 lockId = rig.locks->lock(1, "moveFiles", false);
        auto& tracker = rig.start();
        QTRY_VERIFY(tracker.examinationsCount() >= 1);
        QTest::qWait(150);
        // The wait keeps the event loop turning, so an examination that queued itself again would
        // push the count far above 2.
        QVERIFY2(tracker.examinationsCount() <= 2, qPrintable(QString::number(tracker.examinationsCount())));
        QVERIFY(tracker.retryTimer()->isActive());
        // An undecided download gets neither bit; in particular it does not pass for checked.
        QCOMPARE(rig.bits(1), quint64(0));

        QVERIFY(rig.locks->unlock(1, lockId));
        QTRY_COMPARE(rig.bits(1), kChecked);
        QVERIFY(tracker.examinationsCount() <= 3);
        QCOMPARE(rig.watched(1), dl);

        // Busy with its files: tried again once the retry interval has passed.
        rig.runTime->changeFlags(1, AbstractDownloadRunTimeInfo::PerformingFilesOperations, BfumAdd, false);
        QFile::remove(dl + "/a.bin");
        // With 20 ms the wait of 100 ms leaves room for about five retries, well under the limit
        // of 20 examinations that would show spinning.
        tracker.retryTimer()->setInterval(20);
        tracker.checkId(1);
        QVERIFY(tracker.retryTimer()->isActive());
        QTest::qWait(100);
        // The file is already gone, but while the download is busy the earlier answer stands.
        QCOMPARE(rig.bits(1), kChecked);
        QVERIFY(tracker.examinationsCount() < 20);
        rig.runTime->changeFlags(1, AbstractDownloadRunTimeInfo::PerformingFilesOperations, BfumClear, false);
        QTRY_COMPARE(rig.bits(1), kCheckedAndMissing);
        QCOMPARE(rig.watched(1), QString());
    }

    void whatIsExaminedAndWhatIsWatched()
    {
        TrackerRig rig("missing-kinds");
        const QString notFinal = rig.folder("notfinal");
        const QString noneCreated = rig.folder("nonecreated");
        const QString vanishing = rig.folder("vanishing");
        rig.addDownload(1, notFinal, {"a.bin"}, {}, false);
        rig.addDownload(2, noneCreated, {}, {"a.bin"});
        rig.addDownload(3, vanishing, {"a.bin", "b.bin"});
        auto& tracker = rig.start();
        // One pass examines all the downloads in a single go, so once 2 is decided, 3 is decided
        // as well and needs no wait of its own.
        QTRY_COMPARE(rig.bits(2), kChecked);
        QCOMPARE(rig.bits(3), kChecked);
        QCOMPARE(rig.bits(1), quint64(0)); // waits until it is final
        // A download with no created file has nothing that could be missing: it counts as checked
        // and its folder is watched.
        QCOMPARE(rig.watched(2), noneCreated);
        QCOMPARE(rig.watched(3), vanishing);
        QCOMPARE(rig.watched(1), QString());

        // A copy of the record is changed and handed back; this update alone has to bring on the
        // examination.
        AbstractDownloadPersistentInfo info = rig.infos->info(1);
        info.flags |= AbstractDownloadPersistentInfo::FlagFinalDownload;
        rig.infos->update(1, info);
        QTRY_COMPARE(rig.bits(1), kChecked);

        // A folder gone while watched loses its watch at the next examination.
        QVERIFY(QDir(vanishing).removeRecursively());
        // Called from the tracker's own thread, the examination is over when this returns, so the
        // next lines need no wait.
        tracker.checkIds({3});
        QCOMPARE(rig.bits(3), kCheckedAndMissing);
        QCOMPARE(rig.watched(3), QString());
        // A removed download loses its watch, here and in the shared watcher.
        const int watchesBefore = rig.watcher->watchedPaths().value(0).refCount;
        rig.infos->remove({2});
        QCOMPARE(rig.watched(2), QString());
        // The shared watcher counts the users of a path, so a download that leaves shows as one
        // reference less.
        QCOMPARE(rig.watcher->watchedPaths().value(0).refCount, watchesBefore - 1);
    }

    void checkIdsFromAnotherThread()
    {
        TrackerRig rig("missing-thread");
        const QString dl = rig.folder("dl");
        for (qint64 id : {4, 5, 6})
            rig.addDownload(id, dl, {QString("f%1.bin").arg(id)});
        auto& tracker = rig.start();
        QTRY_COMPARE(rig.bits(6), kChecked);
        QFile::remove(dl + "/f5.bin");
        QFile::remove(dl + "/f6.bin");
        QList<qint64> order;
        QObject context;
        // Connected only after the first pass, so `order` collects nothing but what the call below
        // changes.
        connect(rig.runTime.data(), &AbstractDownloadsRunTimeInfosKeeper::changed, &context,
                [&](const QList<qint64>& ids) { order += ids; });
        callFromAnotherThread([&] { tracker.checkIds({6, 4, 5}); });
        // The call from the other thread is carried out by the tracker in this one, so the event
        // loop has to run before the result is there.
        QTRY_COMPARE(rig.bits(5), kCheckedAndMissing);
        QCOMPARE(rig.bits(6), kCheckedAndMissing);
        QCOMPARE(rig.bits(4), kChecked);
        // The ids are examined in the order given, not sorted: 6 comes before 5, and 4 is absent
        // because its flags did not change.
        QCOMPARE(order, (QList<qint64>{6, 5}));
    }

    // In a thread of its own, as in the engine: the record and run-time changes of
    // downloads it does not wait for are not queued to it at all; those of one
    // it waits for (not final yet) still reach it.
    void changesOfOtherDownloadsAreNotQueuedToIt()
    {
        TrackerRig rig("missing-queued");
        const QString dl = rig.folder("dl");
        const QString later = rig.folder("later");
        rig.addDownload(1, dl, {"a.bin"});
        rig.addDownload(2, later, {"b.bin"}, {}, false);
        auto& tracker = rig.start();
        QThread worker;
        worker.start();
        // Events already posted move along with the object, so the first pass, still waiting at
        // this point, runs in the worker.
        tracker.moveToThread(&worker);
        // A QObject with timers must be destroyed in the thread it lives in, hence the blocking
        // call into the worker before that thread is stopped. The guard also runs when a failed
        // check returns early, and being declared after the thread it acts before the thread
        // object is destroyed.
        const auto stop = qScopeGuard([&] {
            QMetaObject::invokeMethod(&tracker, [&] { rig.tracker.reset(); }, Qt::BlockingQueuedConnection);
            worker.quit();
            worker.wait();
        });
        // Queued calls are handled in order, so once the empty blocking call returns, everything
        // queued before it has been counted. The blocking call is itself a queued call and adds
        // one to the count.
        const auto handled = [&] {
            QMetaObject::invokeMethod(&tracker, [] {}, Qt::BlockingQueuedConnection);
            return tracker.queuedCalls.load();
        };
        QTRY_COMPARE(rig.bits(1), kChecked);
        QCOMPARE(rig.bits(2), quint64(0));
        const int before = handled();
        // Each round changes the record and a run-time flag, 100 changes in all. If they were
        // queued to the tracker, the difference below would be far above 1.
        for (int i = 0; i < 50; ++i) {
            AbstractDownloadPersistentInfo info = rig.infos->info(1);
            info.title = QString::number(i);
            rig.infos->update(1, info);
            rig.runTime->changeFlags(1, AbstractDownloadRunTimeInfo::FlagAnimated, i % 2 ? BfumClear : BfumAdd, false);
        }
        // The barrier's own call alone: each change came queued before.
        QCOMPARE(handled() - before, 1);

        AbstractDownloadPersistentInfo info = rig.infos->info(2);
        info.flags |= AbstractDownloadPersistentInfo::FlagFinalDownload;
        rig.infos->update(2, info);
        QTRY_COMPARE(rig.bits(2), kChecked);
        QCOMPARE(rig.watched(2), later);
    }

    // A pass over many downloads (the check after a start) announces their
    // flags in batches, not with one queued signal per download; a single
    // examination is announced at once.
    void passOverManyDownloadsAnnouncesInBatches()
    {
        TrackerRig rig("missing-batches");
        const QString dl = rig.folder("dl");
        for (qint64 id = 1; id <= 600; ++id)
            rig.addDownload(id, dl, {QString("f%1.bin").arg(id)});
        QList<int> sizes;
        QObject context;
        const auto note = [&](const QList<qint64>& ids) { sizes.append(int(ids.size())); };
        // New run-time records are announced through one signal and changes to existing ones
        // through the other, so both are noted, and before the start so that no batch is lost.
        connect(rig.runTime.data(), &AbstractDownloadsRunTimeInfosKeeper::added, &context, note);
        connect(rig.runTime.data(), &AbstractDownloadsRunTimeInfosKeeper::changed, &context, note);
        auto& tracker = rig.start();
        QTRY_COMPARE(std::accumulate(sizes.cbegin(), sizes.cend(), 0), 600);
        // 600 downloads make two full batches of 256 and a rest of 88, so the last batch must go
        // out although it is not full.
        QCOMPARE(sizes, (QList<int>{256, 256, 88}));
        for (qint64 id : {1, 300, 600})
            QCOMPARE(rig.bits(id), kChecked);

        sizes.clear();
        QFile::remove(dl + "/f7.bin");
        tracker.checkId(7);
        QCOMPARE(sizes, QList<int>{1});
        QCOMPARE(rig.bits(7), kCheckedAndMissing);
    }

    // The pass over every download waits for its release, once however often
    // it was asked for; a download added meanwhile is examined at once.
    void heldWholePassRunsOnceWhenReleased()
    {
        TrackerRig rig("missing-held");
        const QString dl = rig.folder("dl");
        rig.addDownload(1, dl, {"a.bin"});
        rig.addDownload(2, dl, {"gone.bin"});
        QFile::remove(dl + "/gone.bin");
        auto& tracker = rig.start();
        // No event loop has run since the start, so the posted pass has not happened yet and is
        // held as well.
        tracker.setWholePassHeld(true);
        // The keeper's reset asks for another whole pass.
        AbstractDownloadsInfosKeeper::InfosHash same;
        // The records are copied unchanged; the reset is here only for its announcement.
        for (qint64 id : rig.infos->ids())
            same.insert(id, AbstractDownloadsInfosKeeper::InfoPtr::create(rig.infos->info(id)));
        rig.infos->reset(same);
        QCoreApplication::processEvents();
        QCOMPARE(tracker.examinationsCount(), quint64(0));
        QCOMPARE(rig.bits(1), quint64(0));

        rig.addDownload(3, dl, {"c.bin"});
        // The add brings on an examination of 3 alone. Download 2 stays undecided, which shows
        // that the held pass did not slip through with it.
        QTRY_COMPARE(rig.bits(3), kChecked);
        QCOMPARE(tracker.examinationsCount(), quint64(1));
        QCOMPARE(rig.bits(2), quint64(0));

        tracker.setWholePassHeld(false);
        // The release runs the pass within the call, with no event loop in between.
        QCOMPARE(rig.bits(1), kChecked);
        QCOMPARE(rig.bits(2), kCheckedAndMissing);
        // One examination of the added download plus one for each of the three in the pass gives
        // 4; had both requests been kept, it would be 7.
        QCOMPARE(tracker.examinationsCount(), quint64(4));
        QCoreApplication::processEvents();
        QCOMPARE(tracker.examinationsCount(), quint64(4));
        // A release with no pass waiting must not start one.
        tracker.setWholePassHeld(false);
        QCOMPARE(tracker.examinationsCount(), quint64(4));
    }
};

QTEST_GUILESS_MAIN(TestMissingFilesTracker)
#include "tst_missingfilestracker.moc"
