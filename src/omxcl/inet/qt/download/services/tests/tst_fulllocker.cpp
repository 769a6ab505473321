/*
 * Checks that a full lock reserves a download id at once, but counts as complete only when no live
 * object of that download is left in the pack. The rig joins a pack and a lock manager to the
 * locker and records each id the locker asks it to stop. The first tests read the returned lock
 * id, the wait flag and the signal directly. The later ones wrap the same locker in helpers, which
 * turn these into a lockFinished answer, also for calls made from another thread. Stopping needs
 * the event loop, so the waiting state is checked before a QTRY macro lets events run.
 */
#include "abstractdownloadsfulllocker.h"
#include "abstractdownloadsfulllockerhelper.h"
#include "deanimatetestdownload.h"
#include "downloadslocksmanager.h"
#include "inet/qt/download/abstractdownloadspack.h"
#include "runningtestdownload.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace {
// Stands in for the downloads manager's deanimateDownload: a live download
// that runs is told to stop and leaves the pack once it reports it stopped.
struct FullLockRig
{
    QSharedPointer<AbstractDownloadsPack> pack = QSharedPointer<AbstractDownloadsPack>::create();
    QSharedPointer<DownloadsLocksManager> locks = QSharedPointer<DownloadsLocksManager>::create();
    QList<qint64> deanimated;
    // Members are built in the order they are declared, so the locks and the pack must stand above
    // the locker, and the spy below it. The callback captures this, so a rig must stay where it
    // was made.
    AbstractDownloadsFullLocker locker{locks, pack, [this](qint64 id) { return deanimate(id); }};
    QSignalSpy fullyLocked{&locker, &AbstractDownloadsFullLocker::downloadFullyLocked};

    bool deanimate(qint64 id)
    {
        // Recorded before the stop, so an empty list proves that the locker never asked for one.
        deanimated.append(id);
        return deanimateTestDownload(pack.data(), id);
    }

    QSharedPointer<TestDownload> runningDownload(qint64 id) { return startRunningTestDownload(pack.data(), id); }
};
} // namespace

class TestFullLocker : public QObject
{
    Q_OBJECT
private slots:
    void runningDownloadIsFullyLockedOnceRemoved()
    {
        FullLockRig rig;
        const auto d = rig.runningDownload(5);
        QVERIFY(d->isRunning());
        bool wait = false;
        const qint64 lockId = rig.locker.lock(5, "moveFiles", false, &wait);
        QCOMPARE(lockId, 1);
        QVERIFY(wait);
        QVERIFY(rig.locker.isLocked(5));
        // The id is already locked here, but the live object is still in the pack, so the signal
        // has to wait.
        QVERIFY(rig.fullyLocked.isEmpty());
        QVERIFY(!d->isRunning());
        QTRY_VERIFY(!rig.pack->download(5));
        QCOMPARE(rig.fullyLocked.size(), 1);
        QCOMPARE(rig.fullyLocked.at(0).at(0).toLongLong(), lockId);

        // Later removals of the same id report nothing more.
        rig.pack->addDownload(QSharedPointer<TestDownload>::create(5));
        rig.pack->removeDownload(5);
        QCOMPARE(rig.fullyLocked.size(), 1);
        QVERIFY(rig.locker.unlock(5, lockId) && !rig.locker.isLocked(5));
        QVERIFY(rig.locker.locksManager().data() == rig.locks.data());
    }

    void noLiveObjectIsFullAtOnce()
    {
        FullLockRig rig;
        bool wait = true;
        QCOMPARE(rig.locker.lock(9, "renameFiles", true, &wait), -1); // the run-time manager refuses persistent ones
        // A refusal leaves the caller's flag untouched: it went in as true and is still true.
        QVERIFY(wait);
        QVERIFY(rig.deanimated.isEmpty());
        const qint64 lockId = rig.locker.lock(9, "renameFiles", false, &wait);
        // The refused request used up no lock id, so the first granted one is 1.
        QCOMPARE(lockId, 1);
        QVERIFY(!wait);
        // The lock was complete when it was granted, so nothing is pending for 9 and a later
        // removal must not raise the signal.
        rig.pack->addDownload(QSharedPointer<TestDownload>::create(9));
        rig.pack->removeDownload(9);
        QCoreApplication::processEvents();
        QVERIFY(rig.fullyLocked.isEmpty());
    }

    void lockedDownloadIsRefusedAndKeepsRunning()
    {
        FullLockRig rig;
        const auto d = rig.runningDownload(3);
        // Taken straight from the manager, as another task would do. The locker has to notice it
        // before it stops the download.
        QCOMPARE(rig.locks->lock(3, "hash", false), 1);
        bool wait = false;
        QCOMPARE(rig.locker.lock(3, "moveFiles", false, &wait), -1);
        QVERIFY(!wait);
        QVERIFY(rig.deanimated.isEmpty());
        QVERIFY(d->isRunning());
        QVERIFY(rig.pack->download(3).data() == d.data());
        QCOMPARE(rig.locks->lockReason(3), QString("hash"));
        QCoreApplication::processEvents();
        QVERIFY(rig.fullyLocked.isEmpty());
    }

    void helperAnswersOncePerRequest()
    {
        FullLockRig rig;
        // The locker is a member of the rig, so the shared pointer gets a deleter that does
        // nothing. Otherwise it would be destroyed twice.
        auto locker = QSharedPointer<AbstractDownloadsFullLocker>(&rig.locker, [](AbstractDownloadsFullLocker*) {});
        AbstractDownloadsFullLockerHelper helper(locker);
        AbstractDownloadsFullLockerHelper other(locker);
        QSignalSpy answers(&helper, &AbstractDownloadsFullLockerHelper::lockFinished);
        QSignalSpy otherAnswers(&other, &AbstractDownloadsFullLockerHelper::lockFinished);
        QSignalSpy unlocks(&helper, &AbstractDownloadsFullLockerHelper::unlockFinished);

        // No live object: answered inside the call.
        helper.lock(9, "moveFiles", false);
        QCOMPARE(answers.size(), 1);
        QCOMPARE(answers.at(0), (QVariantList{qint64(9), qint64(1)}));
        QVERIFY(helper.isLocked(9));
        // A second lock of a locked download is refused, whatever the reason.
        helper.lock(9, "renameFiles", false);
        QCOMPARE(answers.at(1), (QVariantList{qint64(9), qint64(-1)}));

        // A running download: answered once it is gone, with the lock id granted at the request.
        rig.runningDownload(5);
        helper.lock(5, "moveFiles", false);
        QCOMPARE(answers.size(), 2);
        QTRY_COMPARE(answers.size(), 3);
        // Lock id 2, because 9 took 1 and the refused request took none.
        QCOMPARE(answers.at(2), (QVariantList{qint64(5), qint64(2)}));
        QVERIFY(!rig.pack->download(5));
        QVERIFY(otherAnswers.isEmpty()); // the other helper's lock ids are not its own

        helper.unlock(9, 1);
        QCOMPARE(unlocks.size(), 1);
        QCOMPARE(unlocks.at(0), (QVariantList{qint64(9), qint64(1), true}));
        helper.unlock(5, 7);
        QCOMPARE(unlocks.at(1), (QVariantList{qint64(5), qint64(7), false}));
    }

    void helperCalledFromAnotherThreadAnswersInItsOwn()
    {
        FullLockRig rig;
        auto locker = QSharedPointer<AbstractDownloadsFullLocker>(&rig.locker, [](AbstractDownloadsFullLocker*) {});
        QThread worker;
        // A blocking queued call waits for the target's event loop, so the worker must be running
        // before the first such call.
        worker.start();
        QObject inWorker;
        inWorker.moveToThread(&worker);
        // Made without a parent elsewhere, it moves itself to the locker's thread.
        AbstractDownloadsFullLockerHelper* helper = nullptr;
        QMetaObject::invokeMethod(
            &inWorker, [&] { helper = new AbstractDownloadsFullLockerHelper(locker); }, Qt::BlockingQueuedConnection);
        QCOMPARE(helper->thread(), QThread::currentThread());
        QSignalSpy answers(helper, &AbstractDownloadsFullLockerHelper::lockFinished);
        QSignalSpy unlocks(helper, &AbstractDownloadsFullLockerHelper::unlockFinished);
        QMetaObject::invokeMethod(
            &inWorker, [&] { helper->lock(4, "moveFiles", false); }, Qt::BlockingQueuedConnection);
        // The call was only queued to this thread, which has not processed events since, so no
        // answer can be here yet.
        QVERIFY(answers.isEmpty());
        QTRY_COMPARE(answers.size(), 1);
        QCOMPARE(answers.at(0), (QVariantList{qint64(4), qint64(1)}));
        QMetaObject::invokeMethod(
            &inWorker, [&] { helper->unlock(4, 1); }, Qt::BlockingQueuedConnection);
        QTRY_COMPARE(unlocks.size(), 1);
        QVERIFY(!rig.locks->isLocked(4));
        // The thread must have ended before its QThread object is destroyed. The helper lives in
        // this thread and is deleted here.
        worker.quit();
        worker.wait();
        delete helper;
    }
};

QTEST_GUILESS_MAIN(TestFullLocker)
#include "tst_fulllocker.moc"
