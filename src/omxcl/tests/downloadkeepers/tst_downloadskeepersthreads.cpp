#include "data/qt/qtunsharedcopy.h"
#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"

#include <QTest>
#include <atomic>
#include <functional>
#include <thread>
#include <type_traits>

#if defined(__SANITIZE_THREAD__)
// Qt is not built with ThreadSanitizer and QReadWriteLock is out of line, so
// the sanitizer cannot see it order memory, and it would take the lock's own
// lazily made internals for racing data. Calls from our code resolve here
// first; each one runs Qt's code unobserved and tells the sanitizer what the
// lock ordered.
#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();

namespace {
std::atomic<int> annotatedLocks{0};

template <typename F> F qtFunction(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

template <typename R> R unobserved(R (*f)(QReadWriteLock*), QReadWriteLock* lock)
{
    __tsan_ignore_thread_begin();
    if constexpr (std::is_void_v<R>) {
        f(lock);
        __tsan_ignore_thread_end();
    } else {
        const R result = f(lock);
        __tsan_ignore_thread_end();
        return result;
    }
}
} // namespace

void QReadWriteLock::lockForRead()
{
    static const auto f = qtFunction<void (*)(QReadWriteLock*)>("_ZN14QReadWriteLock11lockForReadEv");
    unobserved(f, this);
    __tsan_acquire(this);
    ++annotatedLocks;
}

void QReadWriteLock::lockForWrite()
{
    static const auto f = qtFunction<void (*)(QReadWriteLock*)>("_ZN14QReadWriteLock12lockForWriteEv");
    unobserved(f, this);
    __tsan_acquire(this);
    ++annotatedLocks;
}

bool QReadWriteLock::tryLockForRead()
{
    static const auto f = qtFunction<bool (*)(QReadWriteLock*)>("_ZN14QReadWriteLock14tryLockForReadEv");
    const bool locked = unobserved(f, this);
    if (locked)
        __tsan_acquire(this);
    return locked;
}

bool QReadWriteLock::tryLockForWrite()
{
    static const auto f = qtFunction<bool (*)(QReadWriteLock*)>("_ZN14QReadWriteLock15tryLockForWriteEv");
    const bool locked = unobserved(f, this);
    if (locked)
        __tsan_acquire(this);
    return locked;
}

void QReadWriteLock::unlock()
{
    static const auto f = qtFunction<void (*)(QReadWriteLock*)>("_ZN14QReadWriteLock6unlockEv");
    __tsan_release(this);
    unobserved(f, this);
}

// Qt Test's own watchdog thread is joined inside Qt, out of the sanitizer's
// sight, so tearing it down after the last test would be reported now and
// then. Only frames of that teardown are named here; nothing of ours.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:QWaitCondition::~QWaitCondition\n"
           "race:QTest::qRun\n";
}
#endif

using Keeper = AbstractDownloadsInfosKeeper;
using RtKeeper = AbstractDownloadsRunTimeInfosKeeper;
using Tracker = AbstractDownloadsTracker;
using Info = AbstractDownloadPersistentInfo;

namespace {
constexpr quint64 s_threadsFinishedFlags = Info::FlagFinalDownload | Info::FlagFinished;
constexpr int Rounds = 800;

// Where a copy's first element lives: two copies that share storage give one address.
template <typename C> const void* storageOf(const C& c)
{
    return c.isEmpty() ? nullptr : static_cast<const void*>(&*c.constBegin());
}

void addDownloads(Keeper& infos, qint64 from, qint64 to, const QString& moduleUid)
{
    for (qint64 id = from; id <= to; ++id) {
        Info r;
        r.moduleUid = moduleUid;
        infos.add(id, r);
    }
}
} // namespace

class TestDownloadsKeepersThreads : public QObject
{
    Q_OBJECT

private slots:
    // One thread changes records, announces them and keeps a tracker current,
    // while the other reads and writes records and queries the tracker.
    void writerAndReader()
    {
        auto infos = QSharedPointer<Keeper>::create();
        auto runTime = QSharedPointer<RtKeeper>::create();
        std::atomic<Tracker*> trackerSlot{nullptr};
        std::atomic<bool> writerDone{false}, readerDone{false};
        // The reader's count; the writer waits on it so that the two overlap
        // however the threads are scheduled.
        std::atomic<int> reads{0};
        QString writerFailure;

        std::thread writer([&] {
            // Created here, so the keepers' signals reach it directly in this thread.
            Tracker tracker(infos, runTime, {}, {});
            tracker.setDelayedCallStarter([](int, QObject*, std::function<void()>) {});
            QObject callbackReceiver;
            int callbacks = 0;
            // Receivers may call back into the keepers while the signal is emitted.
            QObject::connect(infos.data(), &Keeper::changed, &callbackReceiver, [&](const QList<qint64>& ids) {
                for (qint64 id : ids) {
                    auto lock = infos->readLock();
                    infos->childrenIdsNoLock(id, true, false, lock);
                    lock.reset();
                    runTime->info(id);
                }
                ++callbacks;
            }, Qt::DirectConnection);
            trackerSlot = &tracker;

            for (qint64 id = 1; id <= Rounds; ++id) {
                if (id % 100 == 1) {
                    const int seen = reads;
                    while (reads == seen)
                        std::this_thread::yield();
                }
                infos->suspendNotifications();
                Info r;
                r.moduleUid = "web";
                r.parentDownloadId = id > 1 ? id - 1 : -1;
                infos->add(id, r);
                {
                    auto lock = infos->writeLock();
                    if (auto parent = infos->rwInfoRefNoLock(id - 1); !parent.isNull())
                        parent.rwInfo()->rarelySet.edit().childrenDownloadsIds.append(id);
                    infos->rwInfoRefNoLock(id).rwInfo()->title = QString::number(id);
                }
                infos->notifyChangedOutside({id - 1, id}, true);
                infos->resumeNotifications();

                runTime->suspendNotifications();
                AbstractDownloadLiveState live;
                live.running = id % 3 == 0;
                runTime->setLiveState(id, live);
                runTime->changeFlags(id, AbstractDownloadRunTimeInfo::FlagAutoStartAllowed, BfumAdd, false);
                runTime->resumeNotifications();

                if (id % 5 == 0)
                    infos->updateFields(id, Info{.flags = s_threadsFinishedFlags}, Info::Flags, BfumAdd);
                if (id % 7 == 0) {
                    infos->remove({id - 3});
                    runTime->forceRemove({id - 3});
                }
            }

            // Every batch has been handled; the sets must match the records now.
            QSet<qint64> ids, running, finished;
            {
                auto lock = infos->readLock();
                for (auto [id, ref] : infos->infosRefsNoLock().asKeyValueRange()) {
                    ids.insert(id);
                    if ((ref.info()->flags & s_threadsFinishedFlags) == s_threadsFinishedFlags)
                        finished.insert(id);
                }
            }
            const auto runTimeInfos = runTime->infos();
            for (auto [id, info] : runTimeInfos.asKeyValueRange()) {
                if (info.live->running && ids.contains(id))
                    running.insert(id);
            }
            if (tracker.allIds() != ids || tracker.runningIds() != running || tracker.finishedIds() != finished)
                writerFailure = "tracker sets differ from the records";
            else if (callbacks == 0)
                writerFailure = "no callback ran";

            writerDone = true;
            while (!readerDone)
                std::this_thread::yield();
            trackerSlot = nullptr;
        });

        while (!trackerSlot)
            std::this_thread::yield();
        while (!writerDone) {
            Tracker* tracker = trackerSlot;
            tracker->runningIds();
            tracker->nonFinishedIdsWithAutoStart();
            tracker->moduleUidIds();
            {
                auto lock = infos->readLock();
                QList<qint64> ids = infos->infosRefsNoLock().keys();
                infos->sortIds(ids);
                if (!ids.isEmpty())
                    infos->childrenIdsNoLock(ids.last(), true, false, lock);
            }
            {
                auto lock = runTime->readLock();
                runTime->infoNoLock(reads % Rounds, lock);
            }
            // Changed in place from this thread too; priority is read by nobody here.
            auto ref = infos->infoRef(reads % Rounds + 1, false);
            if (auto lock = ref.writeLocker(); ref.rwInfo())
                ref.rwInfo()->priority = reads;
            ++reads;
        }
        readerDone = true;
        writer.join();
        QVERIFY2(writerFailure.isEmpty(), qPrintable(writerFailure));
        QVERIFY(reads > 0);
#if defined(__SANITIZE_THREAD__)
        QVERIFY(annotatedLocks > 0); // the lock calls did go through the annotations
#endif
    }

    // Another thread reads a copy of a record's task state and drops it; then
    // the record's state is changed in place here. Only the copy's release of
    // the shared box orders its read before that change.
    void taskStateChangedInPlaceAfterAnotherThreadsCopyIsGone()
    {
        RtKeeper runTime;
        AbstractDownloadLockOperationInfo state;
        state.running = true;
        state.totalProgress = 10;
        runTime.setLockReason(1, "moveFiles");
        runTime.setTaskState(1, state, "moveFiles");
        std::atomic<bool> dropped{false};
        bool seenRunning = false;
        std::thread reader([&] {
            {
                const AbstractDownloadRunTimeInfo copy = runTime.info(1);
                seenRunning = copy.lockOperation->running;
            }
            // Relaxed: tells nothing of the order.
            dropped.store(true, std::memory_order_relaxed);
        });
        while (!dropped.load(std::memory_order_relaxed))
            std::this_thread::yield();
        runTime.setLockReason(1, QString()); // an unlock keeps the state but not running
        const AbstractDownloadLockOperationInfo now = runTime.info(1).lockOperation;
        reader.join();
        QVERIFY(seenRunning);
        QVERIFY(!now.running);
        QCOMPARE(now.totalProgress, 10);
    }

    // As above for the whole table: another thread reads a copy of all the
    // records and drops it, then a record's live state changes in place here.
    // The table's storage is shared between the copies, so the change must be
    // ordered after that drop.
    void liveStateChangedInPlaceAfterAnotherThreadsCopyOfTheTableIsGone()
    {
        RtKeeper runTime;
        AbstractDownloadLiveState live;
        live.downloadSpeed = 100;
        runTime.setLiveState(1, live);
        std::atomic<bool> dropped{false};
        qint64 seenSpeed = 0;
        std::thread reader([&] {
            {
                const QHash<qint64, AbstractDownloadRunTimeInfo> copy = runTime.infos();
                seenSpeed = copy.value(1).live->downloadSpeed;
            }
            dropped.store(true, std::memory_order_relaxed);
        });
        while (!dropped.load(std::memory_order_relaxed))
            std::this_thread::yield();
        live.downloadSpeed = 200;
        runTime.setLiveState(1, live);
        reader.join();
        QCOMPARE(seenSpeed, qint64(100));
        QCOMPARE(runTime.info(1).live->downloadSpeed, qint64(200));
    }

    // Each getter's copies share no storage with the owner (so none with one
    // another), down to the values the owner changes in place.
    void copiesShareNoStorageWithTheirOwner()
    {
        auto infos = QSharedPointer<Keeper>::create();
        auto runTime = QSharedPointer<RtKeeper>::create();
        Tracker tracker(infos, runTime, {}, {});
        tracker.setDelayedCallStarter([](int, QObject*, std::function<void()>) {});
        addDownloads(*infos, 1, 20, "web");
        addDownloads(*infos, 21, 30, "torrent");
        AbstractDownloadsScheduleRecordsKeeper schedules;
        schedules.setRecord(1, DownloadScheduleRecord{.days = 1, .fromTime = 60, .toTime = 120});
        QHash<QString, QList<QString>> nested{{"a", {"x", "y"}}};
        QMap<int, QString> texts{{1, QString("long enough to be shared")}};

        const QList<std::pair<const char*, std::function<std::pair<const void*, const void*>()>>> cases = {
            {"tracker's ids", [&] { return std::pair(storageOf(tracker.allIds()), storageOf(tracker.allIds())); }},
            {"tracker's unfinished", [&] {
                 return std::pair(storageOf(tracker.nonFinishedIds()), storageOf(tracker.nonFinishedIds()));
             }},
            {"tracker's module sets", [&] {
                 return std::pair(storageOf(tracker.moduleUidIds().value("web")),
                                  storageOf(tracker.moduleUidIds().value("web")));
             }},
            {"schedules", [&] { return std::pair(storageOf(schedules.records()), storageOf(schedules.records())); }},
            {"a list inside a hash", [&] {
                 return std::pair(storageOf(nested.value("a")), storageOf(qtUnsharedCopy(nested).value("a")));
             }},
            {"a text inside a map", [&] {
                 return std::pair<const void*, const void*>(texts.value(1).constData(),
                                                            qtUnsharedCopy(texts).value(1).constData());
             }},
        };
        for (const auto& [name, storages] : cases) {
            const auto [first, second] = storages();
            QVERIFY2(first && second, name);
            QVERIFY2(first != second, name);
        }
        QCOMPARE(tracker.moduleUidIds().value("torrent").size(), 10);
        // An empty copy holds no storage at all.
        QSet<qint64> emptied{1};
        emptied.remove(1);
        QCOMPARE(storageOf(qtUnsharedCopy(emptied)), nullptr);
    }

    // Another thread walks the tracker's sets and drops them; then the sets
    // change in place here. A copy sharing the sets' storage is read after the
    // lock with nothing ordering that read before the change (ThreadSanitizer
    // reports it).
    void trackerSetsChangedInPlaceAfterAnotherThreadsCopyIsGone()
    {
        auto infos = QSharedPointer<Keeper>::create();
        auto runTime = QSharedPointer<RtKeeper>::create();
        Tracker tracker(infos, runTime, {}, {});
        tracker.setDelayedCallStarter([](int, QObject*, std::function<void()>) {});
        addDownloads(*infos, 1, 100, "web");
        std::atomic<bool> dropped{false};
        qint64 seenSum = 0;
        qsizetype seenInModule = 0;
        std::thread reader([&] {
            {
                const QSet<qint64> ids = tracker.allIds();
                for (qint64 id : ids)
                    seenSum += id;
                const QHash<QString, QSet<qint64>> byModule = tracker.moduleUidIds();
                for (qint64 id : byModule.value("web"))
                    seenInModule += id > 0 ? 1 : 0;
            }
            // Relaxed: tells nothing of the order.
            dropped.store(true, std::memory_order_relaxed);
        });
        while (!dropped.load(std::memory_order_relaxed))
            std::this_thread::yield();
        addDownloads(*infos, 101, 102, "web");
        reader.join();
        QCOMPARE(seenSum, qint64(100 * 101 / 2));
        QCOMPARE(seenInModule, qsizetype(100));
        QCOMPARE(tracker.allIds().size(), 102);
        QCOMPARE(tracker.moduleUidIds().value("web").size(), 102);
    }
};

QTEST_GUILESS_MAIN(TestDownloadsKeepersThreads)
#include "tst_downloadskeepersthreads.moc"
