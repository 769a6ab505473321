/*
 * Turns the single helper's one-by-one answers into one answer for a whole set of downloads. A
 * call to lock or unlock stores a batch in its own pending list and then starts one single
 * operation per id. The two slots find the batch an answer belongs to, count it down, and emit the
 * batch signal when the last answer is in. Locks that were granted stay held when others of the
 * set are refused.
 */
#include "abstractbatchdownloadsfulllockerhelper.h"

#include "abstractdownloadsfulllockerhelper.h"

#include <algorithm>
#include <utility>

AbstractBatchDownloadsFullLockerHelper::AbstractBatchDownloadsFullLockerHelper(
    QSharedPointer<AbstractDownloadsFullLocker> locker, QObject* parent)
    : QObject(parent), m_single(AbstractDownloadsFullLockerHelper::createTracked(std::move(locker)))
{
    qRegisterMetaType<QList<qint64>>("QList<qint64>");
    connect(m_single, &AbstractDownloadsFullLockerHelper::lockFinished, this,
            &AbstractBatchDownloadsFullLockerHelper::onSingleLockFinished);
    connect(m_single, &AbstractDownloadsFullLockerHelper::unlockFinished, this,
            &AbstractBatchDownloadsFullLockerHelper::onSingleUnlockFinished);
}

AbstractBatchDownloadsFullLockerHelper::~AbstractBatchDownloadsFullLockerHelper()
{
    AbstractDownloadsFullLockerHelper::release(m_single, this);
}

// An empty list gives false.
bool AbstractBatchDownloadsFullLockerHelper::isAnyLocked(const QList<qint64>& ids) const
{
    return std::any_of(ids.cbegin(), ids.cend(), [this](qint64 id) { return m_single->isLocked(id); });
}

// The sorted copy is there for the binary search in findBatch, while ids keeps the caller's order
// for the final signal.
AbstractBatchDownloadsFullLockerHelper::LocksBatch
AbstractBatchDownloadsFullLockerHelper::makeBatch(const QList<qint64>& ids, const QList<qint64>& lockIds)
{
    LocksBatch batch;
    batch.ids = ids;
    batch.sortedIds = ids;
    std::sort(batch.sortedIds.begin(), batch.sortedIds.end());
    batch.lockIds = lockIds;
    batch.pending = int(ids.size());
    return batch;
}

qsizetype AbstractBatchDownloadsFullLockerHelper::findBatch(const QList<LocksBatch>& batches, qint64 id,
                                                            qsizetype* sortedIndex)
{
    for (qsizetype i = 0; i < batches.size(); ++i) {
        const QList<qint64>& sorted = batches.at(i).sortedIds;
        const auto it = std::lower_bound(sorted.cbegin(), sorted.cend(), id);
        if (it != sorted.cend() && *it == id) {
            if (sortedIndex)
                *sortedIndex = it - sorted.cbegin();
            return i;
        }
    }
    return -1;
}

void AbstractBatchDownloadsFullLockerHelper::lock(const QList<qint64>& ids, const QString& reason,
                                                  bool persistentLock)
{
    for (qint64 id : ids) {
        // One id that is locked or still waiting in another batch refuses the whole set, before
        // any single lock has been asked for.
        if (findBatch(m_pendingLocks, id, nullptr) != -1 || m_single->isLocked(id)) {
            emit lockFinished(ids, {});
            return;
        }
    }
    // Before the first single lock: its answer can come inside the call.
    m_pendingLocks.append(makeBatch(ids, QList<qint64>(ids.size(), -1)));
    for (qint64 id : ids)
        m_single->lock(id, reason, persistentLock);
}

void AbstractBatchDownloadsFullLockerHelper::unlock(const QList<qint64>& ids, const QList<qint64>& lockIds)
{
    m_pendingUnlocks.append(makeBatch(ids, lockIds));
    // Where lockIds is shorter than ids, the missing entries go out as -1.
    for (qsizetype i = 0; i < ids.size(); ++i)
        m_single->unlock(ids.at(i), lockIds.value(i, -1));
}

void AbstractBatchDownloadsFullLockerHelper::onSingleLockFinished(qint64 id, qint64 lockId)
{
    qsizetype position = -1;
    const qsizetype index = findBatch(m_pendingLocks, id, &position);
    if (index == -1)
        return;
    LocksBatch& batch = m_pendingLocks[index];
    // Answers are stored by sorted position. For ids 9, 4, 7 the sorted list is 4, 7, 9, so the
    // lock of 9 goes to place 2; the loop below reads places 2, 0, 1 to restore the caller's
    // order.
    batch.lockIds[position] = lockId;
    if (--batch.pending > 0)
        return;
    QList<qint64> answer;
    answer.reserve(batch.ids.size());
    for (qint64 batchId : std::as_const(batch.ids)) {
        const auto it = std::lower_bound(batch.sortedIds.cbegin(), batch.sortedIds.cend(), batchId);
        answer.append(batch.lockIds.at(it - batch.sortedIds.cbegin()));
    }
    // The batch leaves the list before the signal, because a slot may call lock again at once and
    // would otherwise find these ids still pending.
    const QList<qint64> ids = batch.ids;
    m_pendingLocks.removeAt(index);
    emit lockFinished(ids, answer);
}

void AbstractBatchDownloadsFullLockerHelper::onSingleUnlockFinished(qint64 id, qint64 lockId, bool result)
{
    Q_UNUSED(lockId)
    const qsizetype index = findBatch(m_pendingUnlocks, id, nullptr);
    if (index == -1)
        return;
    LocksBatch& batch = m_pendingUnlocks[index];
    // One failed unlock makes the whole answer false, but the others are still waited for.
    if (!result)
        batch.result = false;
    if (--batch.pending > 0)
        return;
    const LocksBatch done = m_pendingUnlocks.takeAt(index);
    emit unlockFinished(done.ids, done.lockIds, done.result);
}
