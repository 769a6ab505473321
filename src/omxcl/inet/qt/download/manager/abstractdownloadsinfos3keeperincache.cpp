/*
 * Serves records from a hash guarded by a mutex and asks the backing keeper on a miss, storing
 * what it gets. Updates of a cached record change the copy first and are counted until the backing
 * keeper's updated signal returns, which tells the cache's own writes from foreign ones. The
 * backing keeper's signals are passed on once the cache has been adjusted.
 */
#include "inet/qt/download/manager/abstractdownloadsinfos3keeperincache.h"

#include <QMutexLocker>

AbstractDownloadsInfos3KeeperInCache::AbstractDownloadsInfos3KeeperInCache(
    QSharedPointer<AbstractDownloadsInfos3Keeper> backing, QObject* parent)
    : AbstractDownloadsInfos3Keeper(parent), m_backing(std::move(backing))
{
    connect(m_backing.data(), &AbstractDownloadsInfos3Keeper::info, this, &AbstractDownloadsInfos3KeeperInCache::onInfo);
    connect(m_backing.data(), &AbstractDownloadsInfos3Keeper::updated, this,
            &AbstractDownloadsInfos3KeeperInCache::onUpdated);
    connect(m_backing.data(), &AbstractDownloadsInfos3Keeper::removed, this,
            &AbstractDownloadsInfos3KeeperInCache::onRemoved);
}

AbstractDownloadsInfos3KeeperInCache::~AbstractDownloadsInfos3KeeperInCache() = default;

bool AbstractDownloadsInfos3KeeperInCache::isCached(qint64 id) const
{
    QMutexLocker lock(&m_mutex);
    return m_cache.contains(id);
}

bool AbstractDownloadsInfos3KeeperInCache::isInfoAvailable(qint64 id) const
{
    if (isCached(id))
        return true;
    return m_backing->isInfoAvailable(id);
}

AbstractDownloadPersistentInfo3 AbstractDownloadsInfos3KeeperInCache::availableInfo(qint64 id) const
{
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_cache.constFind(id);
        if (it != m_cache.cend())
            return *it;
    }
    // A missing record is not cached, so the empty answer does not hide one that arrives later.
    if (!m_backing->isInfoAvailable(id))
        return {};
    const AbstractDownloadPersistentInfo3 stored = m_backing->availableInfo(id);
    QMutexLocker lock(&m_mutex);
    m_cache.insert(id, stored);
    return stored;
}

void AbstractDownloadsInfos3KeeperInCache::query(qint64 id)
{
    m_backing->query(id);
}

void AbstractDownloadsInfos3KeeperInCache::update(qint64 id, const AbstractDownloadPersistentInfo3& info,
                                                  quint64 fields)
{
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_cache.find(id);
        if (it != m_cache.end()) {
            // When the copy does not change, nothing is sent on; updated is emitted here instead,
            // with the mutex free in case a listener calls back.
            if (!it->updateFields(info, fields)) {
                lock.unlock();
                emit updated(id);
                return;
            }
            // Counted before the backing keeper is called, in case it reports within the call. Two
            // updates in a row give 2, and neither report drops the copy.
            ++m_pendingUpdates[id];
        }
    }
    m_backing->update(id, info, fields);
}

void AbstractDownloadsInfos3KeeperInCache::remove(QList<qint64> ids)
{
    m_backing->remove(ids);
}

void AbstractDownloadsInfos3KeeperInCache::onInfo(qint64 id, AbstractDownloadPersistentInfo3 info)
{
    {
        QMutexLocker lock(&m_mutex);
        m_cache.insert(id, info);
    }
    // Here this-> is needed because the parameter hides the signal of the same name.
    emit this->info(id, info);
}

void AbstractDownloadsInfos3KeeperInCache::onUpdated(qint64 id)
{
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_pendingUpdates.find(id);
        if (it != m_pendingUpdates.end()) {
            if (--it.value() == 0)
                m_pendingUpdates.erase(it);
        } else {
            m_cache.remove(id);
        }
    }
    emit updated(id);
}

void AbstractDownloadsInfos3KeeperInCache::onRemoved(QList<qint64> ids)
{
    {
        QMutexLocker lock(&m_mutex);
        for (qint64 id : std::as_const(ids))
            m_cache.remove(id);
    }
    emit removed(ids);
}
