/*
 * Wraps the run-time manager, which holds the actual locks, and gives callers lock ids of its own
 * that stay valid across restarts for persistent locks. Two hashes translate between the two kinds
 * of id, and queries by download go straight to the run-time manager. Stored rows are locked again
 * in the constructor and wait as non-confirmed until their owner calls confirmLock; what is left
 * when the timer fires is unlocked and its row removed. The mutex guards the id containers and is
 * not held during calls to the run-time manager, whose lockChanged is forwarded and may lead
 * listeners back here.
 */
#include "downloadspersistentlocksinsqlmanager.h"

#include "qtapplogstream.h"

#include <algorithm>

DownloadsPersistentLocksInSqlManager::DownloadsPersistentLocksInSqlManager(
    QSharedPointer<AbstractDownloadsLocksManager> runTimeManager, QSharedPointer<AbstractSqlDatabaseManager> database,
    QObject* parent)
    : AbstractDownloadsLocksManager(parent), m_runTimeManager(std::move(runTimeManager)), m_table(QSharedPointer<DownloadsLocksSqlTable>::create(std::move(database)))
{
    restoreLocks();
    // Restored locks are not announced: later objects read them with lockedIds().
    connect(m_runTimeManager.data(), &AbstractDownloadsLocksManager::lockChanged, this,
            &AbstractDownloadsLocksManager::lockChanged);
    m_confirmationTimer.setSingleShot(true);
    m_confirmationTimer.setInterval(ConfirmationWindowMs);
    connect(&m_confirmationTimer, &QTimer::timeout, this, &DownloadsPersistentLocksInSqlManager::removeNonConfirmedLocks);
    // Started after the restore, so the time spent reading the table does not shorten the window.
    m_confirmationTimer.start();
}

void DownloadsPersistentLocksInSqlManager::saveRow(const DownloadLockRecord& record)
{
    // The record is captured by value, since the write may run after this call has returned.
    AbstractSqlLaterWrites::write<DownloadsLocksSqlTable>(
        m_writes.data(), m_table, [record](DownloadsLocksSqlTable& table) { return table.save(record); });
}

void DownloadsPersistentLocksInSqlManager::removeRow(qint64 lockId)
{
    AbstractSqlLaterWrites::write<DownloadsLocksSqlTable>(
        m_writes.data(), m_table, [lockId](DownloadsLocksSqlTable& table) { return table.remove(lockId); });
}

// Runs in the constructor, before anyone else can reach the containers: the
// run-time manager is called without this manager's mutex, as everywhere.
void DownloadsPersistentLocksInSqlManager::restoreLocks()
{
    for (const DownloadLockRecord& row : m_table->loadAll()) {
        // Asked for as non-persistent: the run-time manager only holds the lock, while the row is
        // this class's affair. The run-time id is new at each start, the row's id stays.
        const qint64 npLockId = m_runTimeManager->lock(row.downloadId, row.reason, false);
        if (npLockId == -1) {
            // Two rows for one download: only the first can hold it.
            OMX_LOG_DEFAULT << "[DownloadsPersistentLocksInSqlManager]: dropping stored lock " << row.lockId
                            << " of download " << row.downloadId << ": the download is locked already";
            removeRow(row.lockId);
            continue;
        }
        m_np2pLockIds.insert(npLockId, row.lockId);
        m_p2npLockIds.insert(row.lockId, npLockId);
        m_persistentLockIds.insert(row.lockId);
        // Keyed by download id, unlike the other containers; one entry is enough, as a download
        // has at most one lock.
        m_nonConfirmedLockIds.insert(row.downloadId, row.lockId);
        // New ids must lie above every restored one: after rows 3 and 9 the next id is 10,
        // whatever order they were read in.
        m_nextLockId = std::max(m_nextLockId, row.lockId + 1);
    }
}

bool DownloadsPersistentLocksInSqlManager::isLocked(qint64 id)
{
    return m_runTimeManager->isLocked(id);
}

QString DownloadsPersistentLocksInSqlManager::lockReason(qint64 id)
{
    return m_runTimeManager->lockReason(id);
}

QList<qint64> DownloadsPersistentLocksInSqlManager::lockedIds(const QString& reason)
{
    return m_runTimeManager->lockedIds(reason);
}

QList<qint64> DownloadsPersistentLocksInSqlManager::lockedIds()
{
    return m_runTimeManager->lockedIds();
}

qint64 DownloadsPersistentLocksInSqlManager::lock(qint64 id, const QString& reason, bool persistentLock)
{
    // The run-time manager decides who gets the lock, before the mutex is taken; a refused call
    // uses up no id and writes no row.
    const qint64 npLockId = m_runTimeManager->lock(id, reason, false);
    if (npLockId == -1)
        return -1;
    QMutexLocker locker(&m_mutex);
    const qint64 lockId = m_nextLockId++;
    m_np2pLockIds.insert(npLockId, lockId);
    m_p2npLockIds.insert(lockId, npLockId);
    if (persistentLock) {
        const DownloadLockRecord r{lockId, id, reason};
        saveRow(r);
        m_persistentLockIds.insert(lockId);
    }
    return lockId;
}

bool DownloadsPersistentLocksInSqlManager::unlock(qint64 id, qint64 lockId)
{
    qint64 npLockId;
    {
        QMutexLocker locker(&m_mutex);
        const auto it = m_p2npLockIds.constFind(lockId);
        // An unknown id is a failure here, even if the download is not locked at all.
        if (it == m_p2npLockIds.cend())
            return false;
        npLockId = it.value();
        // The id is forgotten before the run-time lock goes, so a second unlock with the same id
        // finds nothing and returns false.
        m_p2npLockIds.erase(it);
        OMX_ASSERT(m_np2pLockIds.remove(npLockId));
        if (m_persistentLockIds.remove(lockId))
            removeRow(lockId);
        m_nonConfirmedLockIds.remove(id);
    }
    // Called with the mutex released, as it emits lockChanged.
    return m_runTimeManager->unlock(id, npLockId);
}

qint64 DownloadsPersistentLocksInSqlManager::runTimeLockId(qint64 lockId)
{
    QMutexLocker locker(&m_mutex);
    // -1 stands for an unknown id, the same value that a refused lock returns.
    return m_p2npLockIds.value(lockId, -1);
}

bool DownloadsPersistentLocksInSqlManager::checkLock(qint64 id, qint64 lockId, const QString& reason)
{
    const qint64 npLockId = runTimeLockId(lockId);
    return npLockId != -1 && m_runTimeManager->checkLock(id, npLockId, reason);
}

bool DownloadsPersistentLocksInSqlManager::confirmLock(qint64 id, qint64 lockId, const QString& reason)
{
    const qint64 npLockId = runTimeLockId(lockId);
    if (npLockId == -1 || !m_runTimeManager->confirmLock(id, npLockId, reason))
        return false;
    QMutexLocker locker(&m_mutex);
    // Takes the lock off the list that the timer works through. For a lock taken in this run there
    // is nothing to remove, and the answer is still true.
    m_nonConfirmedLockIds.remove(id);
    return true;
}

void DownloadsPersistentLocksInSqlManager::releaseNonConfirmedLocks(const QString& reason)
{
    QHash<qint64, qint64> nonConfirmed;
    {
        QMutexLocker locker(&m_mutex);
        // A copy, not a swap: locks with another reason must stay listed for their own owners to
        // confirm. unlock takes the mutex itself, so the loop runs without it.
        nonConfirmed = m_nonConfirmedLockIds;
    }
    for (auto it = nonConfirmed.cbegin(); it != nonConfirmed.cend(); ++it) {
        if (m_runTimeManager->lockReason(it.key()) != reason)
            continue;
        OMX_LOG_DEFAULT << "[DownloadsPersistentLocksInSqlManager]: releasing stored lock " << it.value()
                        << " of download " << it.key() << " (" << reason << "): its owner does not hold it";
        unlock(it.key(), it.value());
    }
}

void DownloadsPersistentLocksInSqlManager::removeNonConfirmedLocks()
{
    QHash<qint64, qint64> nonConfirmed;
    {
        QMutexLocker locker(&m_mutex);
        // The window is over for all of them, so the list is emptied in one go. With downloads 7
        // and 8 restored and 7 confirmed, only 8 is still here to be unlocked.
        nonConfirmed.swap(m_nonConfirmedLockIds);
    }
    for (auto it = nonConfirmed.cbegin(); it != nonConfirmed.cend(); ++it)
        unlock(it.key(), it.value());
}
