/*
 * Takes a lock from the locks manager and then asks for the download's live object to be ended. If
 * that cannot happen at once, the lock id waits in a map until the pack reports the download
 * removed, and downloadFullyLocked then announces it.
 */
#include "abstractdownloadsfulllocker.h"

#include "inet/qt/download/abstractdownloadslocksmanager.h"
#include "inet/qt/download/abstractdownloadspack.h"

AbstractDownloadsFullLocker::AbstractDownloadsFullLocker(QSharedPointer<AbstractDownloadsLocksManager> locksManager,
                                                         QSharedPointer<AbstractDownloadsPack> pack,
                                                         DeanimateDownload deanimateDownload, QObject* parent)
    : QObject(parent), m_locksManager(std::move(locksManager)), m_pack(std::move(pack)),
      m_deanimateDownload(std::move(deanimateDownload))
{
    connect(m_pack.data(), &AbstractDownloadsPack::downloadsRemoved, this,
            &AbstractDownloadsFullLocker::onLiveDownloadsRemoved);
}

qint64 AbstractDownloadsFullLocker::lock(qint64 id, const QString& reason, bool persistentLock, bool* waitForFullLock)
{
    // The lock comes first, so a refusal leaves the live download untouched.
    const qint64 lockId = m_locksManager->lock(id, reason, persistentLock);
    if (lockId == -1)
        return -1;
    const bool fullNow = m_deanimateDownload(id);
    // The removal report has to arrive after this insert, or it would find no entry and the signal
    // would not be sent.
    if (!fullNow)
        m_waiting.insert(id, lockId);
    if (waitForFullLock)
        *waitForFullLock = !fullNow;
    return lockId;
}

bool AbstractDownloadsFullLocker::unlock(qint64 id, qint64 lockId)
{
    return m_locksManager->unlock(id, lockId);
}

bool AbstractDownloadsFullLocker::isLocked(qint64 id)
{
    return m_locksManager->isLocked(id);
}

void AbstractDownloadsFullLocker::onLiveDownloadsRemoved(QList<qint64> ids)
{
    for (qint64 id : ids) {
        const auto it = m_waiting.constFind(id);
        if (it == m_waiting.cend())
            continue;
        const qint64 lockId = it.value();
        // Erased before the signal, so a slot that locks the same download again does not lose its
        // new entry. The lock id is copied first because erasing invalidates the iterator.
        m_waiting.erase(it);
        emit downloadFullyLocked(lockId);
    }
}
