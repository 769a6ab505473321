/*
 * Runs the single and the batch full-lock helpers over the shared file-tasks rig. A batch takes
 * its downloads one after another and answers once, when the last live object is gone, with lock
 * ids in the order of the request. It is refused whole, with an empty list, if a download is
 * locked or pending at the start, while a download lost later gets -1 in its place. Tests steer
 * this through the rig's deanimate callback, which says whether a download is already gone, and by
 * removing objects from the pack.
 */
#include "abstractbatchdownloadsfulllockerhelper.h"
#include "abstractdownloadsfulllockerhelper.h"
#include "filetasksrig.h"
#include "threadsignalspy.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace {
using Ids = QList<qint64>;

// The second argument of answer i. The list is empty when the batch was refused whole; otherwise
// it has one entry for each download, with -1 where the lock was not granted.
Ids lockIdsOf(const QList<QList<QVariant>>& spy, int i)
{
    return spy.at(i).at(1).value<Ids>();
}

// Downloads whose live objects leave the pack only when the test removes them,
// so that the order of the single answers is the test's.
struct ScriptedRemovals
{
    FileTasksRig& rig;
    explicit ScriptedRemovals(FileTasksRig& r, const Ids& ids) : rig(r)
    {
        for (qint64 id : ids)
            rig.pack->addDownload(QSharedPointer<TestDownload>::create(id));
        // False tells the locker that the object is still alive and must be waited for, true that
        // nothing is left to wait for. The ids are captured by value, since the callback outlives
        // this constructor's argument.
        rig.deanimate = [ids](qint64 id) { return !ids.contains(id); };
    }
    void remove(const Ids& ids)
    {
        for (qint64 id : ids)
            rig.pack->removeDownload(id);
    }
};
} // namespace

class TestFullLockHelpers : public QObject
{
    Q_OBJECT
private slots:
    void singleHelperOverTheLocksService()
    {
        FileTasksRig rig("fulllockhelpers-single");
        AbstractDownloadsFullLockerHelper helper(rig.fullLocker);
        QSignalSpy locked(&helper, &AbstractDownloadsFullLockerHelper::lockFinished);
        QSignalSpy unlocked(&helper, &AbstractDownloadsFullLockerHelper::unlockFinished);

        // No live object: answered inside the call, with a positive id.
        helper.lock(7, "calculateHash", false);
        QCOMPARE(locked.size(), 1);
        QCOMPARE(locked.at(0).at(0).toLongLong(), 7);
        const qint64 first = locked.at(0).at(1).toLongLong();
        QVERIFY(first > 0);
        QVERIFY(helper.isLocked(7));
        QCOMPARE(rig.lockReason(7), QString("calculateHash"));
        // A second lock is refused whatever its reason or kind.
        helper.lock(7, "calculateHash", false);
        helper.lock(7, "moveFiles", true);
        QCOMPARE(locked.size(), 3);
        QCOMPARE(locked.at(1).at(1).toLongLong(), -1);
        QCOMPARE(locked.at(2).at(1).toLongLong(), -1);

        // A running download: the answer waits for its stop, with the id granted at the request.
        const auto live = rig.runningDownload(8);
        helper.lock(8, "renameFiles", false);
        // Still three answers: the lock is already held, but the helper keeps quiet until the
        // object leaves the pack.
        QCOMPARE(locked.size(), 3);
        QVERIFY(helper.isLocked(8));
        QVERIFY(!live->isRunning());
        QTRY_COMPARE(locked.size(), 4);
        QVERIFY(!rig.pack->download(8));
        const qint64 second = locked.at(3).at(1).toLongLong();
        QVERIFY(second > first);

        helper.unlock(8, first); // not this download's lock
        helper.unlock(8, second);
        QCOMPARE(unlocked.size(), 2);
        // A wrong lock id is answered too, with false, and does not release the lock, so the next
        // call with the right id still succeeds.
        QCOMPARE(unlocked.at(0), (QVariantList{qint64(8), first, false}));
        QCOMPARE(unlocked.at(1), (QVariantList{qint64(8), second, true}));
        QVERIFY(!helper.isLocked(8));
        // The helper sees the release inside the call, while the rig's view of the reason may
        // follow through the event loop.
        QTRY_COMPARE(rig.lockReason(8), QString());
    }

    void batchAnswersOnceInTheCallersOrder()
    {
        FileTasksRig rig("fulllockhelpers-order");
        ScriptedRemovals removals(rig, {30, 10, 20});
        AbstractBatchDownloadsFullLockerHelper batch(rig.fullLocker);
        QSignalSpy locked(&batch, &AbstractBatchDownloadsFullLockerHelper::lockFinished);
        batch.lock({30, 10, 20}, "virusCheck", false);
        QVERIFY(locked.isEmpty());
        // One locked id is enough: 5 is free, 10 is held by the waiting batch.
        QVERIFY(batch.isAnyLocked({5, 10}));
        const qint64 id30 = 1, id10 = 2, id20 = 3; // granted in the request's order
        // The objects go in the order 20, 30, 10, unlike the request's 30, 10, 20, so an answer
        // built in order of arrival would fail the comparison below.
        removals.remove({20});
        removals.remove({30});
        QVERIFY(locked.isEmpty());
        // The last removal completes the batch, and the answer comes inside this call without the
        // event loop.
        removals.remove({10});
        QCOMPARE(locked.size(), 1);
        QCOMPARE(locked.at(0).at(0).value<Ids>(), (Ids{30, 10, 20}));
        QCOMPARE(lockIdsOf(locked, 0), (Ids{id30, id10, id20}));
        QCOMPARE(rig.lockReason(20), QString("virusCheck"));

        QSignalSpy unlocked(&batch, &AbstractBatchDownloadsFullLockerHelper::unlockFinished);
        batch.unlock({30, 10, 20}, {id30, id10, id20});
        QCOMPARE(unlocked.size(), 1);
        QCOMPARE(unlocked.at(0), (QVariantList{QVariant::fromValue(Ids{30, 10, 20}),
                                               QVariant::fromValue(Ids{id30, id10, id20}), true}));
        QVERIFY(!batch.isAnyLocked({30, 10, 20}));
    }

    void batchWithALockedOrPendingDownloadIsRefusedWhole()
    {
        FileTasksRig rig("fulllockhelpers-refused");
        ScriptedRemovals removals(rig, {1, 2});
        AbstractBatchDownloadsFullLockerHelper batch(rig.fullLocker);
        QSignalSpy locked(&batch, &AbstractBatchDownloadsFullLockerHelper::lockFinished);
        const qint64 foreign = rig.locks->lock(9, "moveFiles", false);

        batch.lock({1, 2}, "convertFilesToMp3", false); // waits for both removals
        batch.lock({3, 2}, "virusCheck", false);         // 2 is in a pending batch
        batch.lock({4, 9}, "virusCheck", false);         // 9 is locked
        // These are the two refusals, both given inside their calls. The first batch is still
        // waiting, so its answer comes third.
        QCOMPARE(locked.size(), 2);
        QCOMPARE(locked.at(0).at(0).value<Ids>(), (Ids{3, 2}));
        QVERIFY(lockIdsOf(locked, 0).isEmpty());
        QCOMPARE(locked.at(1).at(0).value<Ids>(), (Ids{4, 9}));
        QVERIFY(lockIdsOf(locked, 1).isEmpty());
        // Nothing was taken for the ids checked before the refusing one.
        QVERIFY(!rig.locks->isLocked(3) && !rig.locks->isLocked(4));
        QVERIFY(rig.locks->checkLock(9, foreign, "moveFiles"));

        removals.remove({2, 1});
        QCOMPARE(locked.size(), 3);
        QCOMPARE(lockIdsOf(locked, 2).size(), 2);
        // The refused batch that also named 2 did not disturb the pending one: both of its locks
        // were granted.
        QVERIFY(!lockIdsOf(locked, 2).contains(-1));
    }

    void partlyRefusedBatchAndAFailedUnlock()
    {
        FileTasksRig rig("fulllockhelpers-partly");
        AbstractBatchDownloadsFullLockerHelper batch(rig.fullLocker);
        QSignalSpy locked(&batch, &AbstractBatchDownloadsFullLockerHelper::lockFinished);
        QSignalSpy unlocked(&batch, &AbstractBatchDownloadsFullLockerHelper::unlockFinished);
        // 6 gets locked by another task while the batch's first lock removes 5's live object.
        rig.deanimate = [&](qint64 id) {
            // This runs while 5 is being locked, after the batch has found all three ids free, so
            // 6 is lost between that check and its own turn.
            if (id == 5)
                rig.locks->lock(6, "renameFiles", false);
            // No object has to be waited for, so the batch answers before lock returns.
            return true;
        };
        batch.lock({5, 6, 7}, "virusCheck", false);
        QCOMPARE(locked.size(), 1);
        const Ids lockIds = lockIdsOf(locked, 0);
        // A loss on the way keeps the list at full length, so the positions still match the
        // download ids: granted, -1, granted.
        QCOMPARE(lockIds.size(), 3);
        QCOMPARE(lockIds.at(1), -1);
        QVERIFY(lockIds.at(0) > 0 && lockIds.at(2) > 0);
        // The batch releases nothing itself.
        QVERIFY(rig.locks->checkLock(5, lockIds.at(0), "virusCheck"));
        QVERIFY(rig.locks->checkLock(7, lockIds.at(2), "virusCheck"));

        // The list is handed back as it came, with -1 for 6. That entry makes the overall answer
        // false, yet 5 and 7 must still be released, and the other task's lock on 6 must stay.
        batch.unlock({5, 6, 7}, lockIds);
        QCOMPARE(unlocked.size(), 1);
        QCOMPARE(unlocked.at(0).at(1).value<Ids>(), lockIds);
        QCOMPARE(unlocked.at(0).at(2).toBool(), false);
        QVERIFY(!rig.locks->isLocked(5) && !rig.locks->isLocked(7));
        QCOMPARE(rig.locks->lockReason(6), QString("renameFiles"));
    }

    // The batch helper stays in its thread; the single helper answers from the locker's.
    void batchInAnotherThreadThanTheLocker()
    {
        FileTasksRig rig("fulllockhelpers-threads");
        ScriptedRemovals removals(rig, {2});
        QThread worker;
        worker.start();
        AbstractBatchDownloadsFullLockerHelper* batch = nullptr;
        QObject inWorker;
        inWorker.moveToThread(&worker);
        // Created inside the worker so that the object belongs to that thread. The blocking call
        // also ensures that the pointer is set before it is read here.
        QMetaObject::invokeMethod(
            &inWorker, [&] { batch = new AbstractBatchDownloadsFullLockerHelper(rig.fullLocker); },
            Qt::BlockingQueuedConnection);
        QCOMPARE(batch->thread(), &worker);
        ThreadSignalSpy locked(batch, &AbstractBatchDownloadsFullLockerHelper::lockFinished);
        QMetaObject::invokeMethod(
            batch, [&] { batch->lock({1, 2}, "calculateHash", false); }, Qt::BlockingQueuedConnection);
        // The request for 2 has to reach the locker's thread, which is this one, so events must
        // run here before the lock shows up.
        QTRY_VERIFY(rig.locks->isLocked(2));
        QCoreApplication::processEvents();
        // Download 1 has no live object, but 2 is still in the pack, so the batch has to hold its
        // answer back.
        QVERIFY(locked.isEmpty());
        removals.remove({2});
        QTRY_COMPARE(locked.size(), 1);
        QCOMPARE(lockIdsOf(locked, 0), (Ids{1, 2}));
        // Deleted in its own thread, and before quit, because the blocking call needs the worker's
        // event loop to be running.
        QMetaObject::invokeMethod(
            batch, [&] { delete batch; }, Qt::BlockingQueuedConnection);
        worker.quit();
        worker.wait();
    }
};

QTEST_GUILESS_MAIN(TestFullLockHelpers)
#include "tst_fulllockhelpers.moc"
