// The restart of downloads that failed at the last shutdown, over the real
// keepers and downloads tracker; the starts are recorded.
#include "abstractdownloadsautoretrymanager2.h"
#include "inet/qt/download/abstractdownloadstopmostlogics.h"
#include "inet/qt/download/manager/abstractdownloadlivestate.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "qt/db/qtappmiscdatakeeper.h"
#include "qt/misc/shutdown/qtapplastshutdowntimemanager.h"

#include <QTest>

namespace {

// Keeps values in memory. A name that was never written reads as an invalid QVariant, which is how
// the tests express a missing shutdown or quit time.
class RestartMiscData : public QtAppMiscDataKeeper
{
public:
    QHash<QString, QVariant> values;
    QVariant read(const QString& name) override { return values.value(name); }
    bool write(const QString& name, const QVariant& value) override
    {
        values.insert(name, value);
        return true;
    }
    bool remove(const QString& name) override
    {
        values.remove(name);
        return true;
    }
};

// Records the starts instead of performing them. The base gets null collaborators, so only the
// overridden method may be used here.
class RestartRecordingTopmost : public AbstractDownloadsTopmostLogics
{
    Q_OBJECT
public:
    RestartRecordingTopmost() : AbstractDownloadsTopmostLogics(nullptr, nullptr, nullptr, nullptr) {}
    QList<qint64> started;
    void startDownload(qint64 id, bool byUser, bool includingChildren, bool forceStartImmediately,
                       bool forceAllowPostFinishedTasks) override
    {
        // QVERIFY returns from this method on failure, so a start with any flag set fails the test
        // and is also left out of the list.
        QVERIFY(!byUser && !includingChildren && !forceStartImmediately && !forceAllowPostFinishedTasks);
        started.append(id);
    }
};


// A fixed point in time. Tests give error, shutdown and current times as offsets from it, so
// results do not depend on when they run.
const QDateTime kRestartReference = QDateTime::fromSecsSinceEpoch(1800000000);

struct RestartRig
{
    QSharedPointer<AbstractDownloadsInfosKeeper> infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTime =
        QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsTracker> tracker;
    QSharedPointer<RestartRecordingTopmost> topmost = QSharedPointer<RestartRecordingTopmost>::create();
    QSharedPointer<RestartMiscData> misc = QSharedPointer<RestartMiscData>::create();

    // A download that failed `afterSeconds` after the reference time.
    void failed(qint64 id, qint64 afterSeconds, quint64 flags = 0x1, AbstractError error = {503, "HttpError", "t"})
    {
        AbstractDownloadPersistentInfo info;
        info.flags = flags;
        info.lastError = error;
        info.lastErrorTime = kRestartReference.addSecs(afterSeconds);
        infos->add(id, info);
    }
    // Fill in the records and live states first: the tracker is created here, over what the
    // keepers hold by then. An invalid time is not stored at all, and `now` defaults to an hour
    // after the reference.
    QList<qint64> run(QDateTime system, QDateTime quit, QDateTime now = kRestartReference.addSecs(3600))
    {
        if (system.isValid())
            misc->values.insert(QtAppLastShutDownTimeManager::SystemTimeName, system);
        if (quit.isValid())
            misc->values.insert(QtAppLastShutDownTimeManager::AppTimeName, quit);
        tracker = QSharedPointer<AbstractDownloadsTracker>::create(infos, runTime, nullptr,
                                                                   AbstractDownloadsTracker::ExcludeFn());
        AbstractDownloadsAutoRetryManager2 restarter(
            QSharedPointer<QtAppLastShutDownTimeManager>::create(misc, true), topmost, infos, tracker);
        // Replaced before any events are processed, so that work left to the event loop sees `now`
        // and not the real time.
        restarter.setClock([now] { return now; });
        QCoreApplication::processEvents();
        // A second pass picks up what the first one may have left queued.
        QCoreApplication::processEvents();
        return topmost->started;
    }
};

} // namespace

class TestRestartAfterShutdown : public QObject
{
    Q_OBJECT
private slots:
    // With a system shutdown time, errors from that moment up to 180 seconds later are restarted:
    // 0, 100 and 180 are in, 200 is out. The error at -5 falls exactly on the quit time and is
    // still left out, so the quit time does not widen the range here.
    void afterSystemShutdown()
    {
        RestartRig rig;
        rig.failed(1, 100);
        rig.failed(2, 200);
        rig.failed(3, -5);
        rig.failed(4, 180);
        rig.failed(5, 0);
        QCOMPARE(rig.run(kRestartReference, kRestartReference.addSecs(-5)), QList<qint64>({1, 4, 5}));
    }

    // Without a system shutdown time, the last quit counts, with 30 seconds on either side and
    // both ends included: -30 and 30 start, -31 and 31 do not.
    void aroundTheLastQuit()
    {
        RestartRig rig;
        rig.failed(1, -30);
        rig.failed(2, 30);
        rig.failed(3, -31);
        rig.failed(4, 31);
        rig.failed(5, 100);
        QCOMPARE(rig.run({}, kRestartReference), QList<qint64>({1, 2}));
    }

    // All errors lie 10 seconds after the shutdown, inside the range, so each download is kept out
    // only by what sets it apart: an extra flag, another kind of error, already running, or no
    // error. Number 6 has none of these and proves that the range itself is right.
    void neverThese()
    {
        RestartRig rig;
        rig.failed(1, 10, 0x1 | 0x2);
        rig.failed(2, 10, 0x1, {4, "GenericError", "t"});
        rig.failed(3, 10, 0x1 | 0x100000);
        rig.failed(4, 10);
        AbstractDownloadLiveState live;
        live.running = true;
        rig.runTime->setLiveState(4, live);
        rig.failed(5, 10, 0x1, {});
        rig.failed(6, 10);
        QCOMPARE(rig.run(kRestartReference, {}), QList<qint64>{6});
    }

    void invalidOrFutureTimesStartNothing()
    {
        {
            RestartRig rig;
            rig.failed(1, 10);
            QVERIFY(rig.run({}, {}).isEmpty());
        }
        {
            // A shutdown "later" than now, from a clock that was wrong.
            RestartRig rig;
            rig.failed(1, 10);
            QVERIFY(rig.run(kRestartReference, {}, kRestartReference.addSecs(-60)).isEmpty());
        }
        {
            // An error time after now.
            RestartRig rig;
            // 100 seconds would be within range of the shutdown, but now is only at 50, so the
            // error lies in the future.
            rig.failed(1, 100);
            QVERIFY(rig.run(kRestartReference, {}, kRestartReference.addSecs(50)).isEmpty());
        }
        {
            // The error is set but its time is not, and without a valid time it cannot be placed
            // in the range.
            RestartRig rig;
            AbstractDownloadPersistentInfo info;
            info.flags = 0x1;
            info.lastError = {503, "HttpError", "t"};
            rig.infos->add(1, info);
            QVERIFY(rig.run(kRestartReference, {}).isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TestRestartAfterShutdown)
#include "tst_restartaftershutdown.moc"
