/*
 * Keeps at most one lock per download in a hash guarded by one mutex. Taking a lock yields a
 * number that the holder must show to release or check it. Changes are signalled after the mutex
 * is released, since a directly connected listener may call back in and QMutex is not recursive by
 * default.
 */
#include "downloadslocksmanager.h"

DownloadsLocksManager::DownloadsLocksManager(QObject* parent) : AbstractDownloadsLocksManager(parent) {}

bool DownloadsLocksManager::isLocked(qint64 id)
{
    QMutexLocker locker(&m_mutex);
    return m_locks.contains(id);
}

QString DownloadsLocksManager::lockReason(qint64 id)
{
    QMutexLocker locker(&m_mutex);
    // An unlocked download gives a default Lock, hence an empty reason.
    return m_locks.value(id).reason;
}

QList<qint64> DownloadsLocksManager::lockedIds(const QString& reason)
{
    QMutexLocker locker(&m_mutex);
    QList<qint64> ids;
    for (auto it = m_locks.cbegin(); it != m_locks.cend(); ++it) {
        if (it->reason == reason)
            ids.append(it.key());
    }
    return ids;
}

QList<qint64> DownloadsLocksManager::lockedIds()
{
    QMutexLocker locker(&m_mutex);
    return m_locks.keys();
}

qint64 DownloadsLocksManager::lock(qint64 id, const QString& reason, bool persistentLock)
{
    if (persistentLock)
        return -1;
    qint64 lockId;
    {
        QMutexLocker locker(&m_mutex);
        if (m_locks.contains(id))
            return -1;
        // Numbers are not reused, so a stale one cannot release a later lock: if download 7 was
        // locked as 1, unlocked and locked again as 2, unlock(7, 1) returns false.
        lockId = m_nextLockId++;
        m_locks.insert(id, {reason, lockId});
    }
    emit lockChanged(id, true);
    return lockId;
}

bool DownloadsLocksManager::unlock(qint64 id, qint64 lockId)
{
    {
        QMutexLocker locker(&m_mutex);
        const auto it = m_locks.constFind(id);
        // Nothing to release counts as success, without a signal.
        if (it == m_locks.cend())
            return true;
        if (it->lockId != lockId)
            return false;
        m_locks.erase(it);
    }
    emit lockChanged(id, false);
    return true;
}

bool DownloadsLocksManager::checkLock(qint64 id, qint64 lockId, const QString& reason)
{
    QMutexLocker locker(&m_mutex);
    const auto it = m_locks.constFind(id);
    return it != m_locks.cend() && it->lockId == lockId && it->reason == reason;
}

bool DownloadsLocksManager::confirmLock(qint64 id, qint64 lockId, const QString& reason)
{
    return checkLock(id, lockId, reason);
}
