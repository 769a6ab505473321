/*
 * Passes every cache operation to one shared QAbstractNetworkCache and has no state beyond the
 * pointer to it. Deleting a wrapper drops one reference, so the cache lives on while another
 * holder remains. The pointer is used unchecked and must not be null.
 */
#include "qt/network/qtsharedabstractnetworkcache.h"

QtSharedAbstractNetworkCache::QtSharedAbstractNetworkCache(QSharedPointer<QAbstractNetworkCache> cache,
                                                           QObject* parent)
    : QAbstractNetworkCache(parent), m_cache(std::move(cache))
{
}

QtSharedAbstractNetworkCache::~QtSharedAbstractNetworkCache() = default;

QNetworkCacheMetaData QtSharedAbstractNetworkCache::metaData(const QUrl& url)
{
    return m_cache->metaData(url);
}

void QtSharedAbstractNetworkCache::updateMetaData(const QNetworkCacheMetaData& metaData)
{
    m_cache->updateMetaData(metaData);
}

QIODevice* QtSharedAbstractNetworkCache::data(const QUrl& url)
{
    return m_cache->data(url);
}

bool QtSharedAbstractNetworkCache::remove(const QUrl& url)
{
    return m_cache->remove(url);
}

qint64 QtSharedAbstractNetworkCache::cacheSize() const
{
    return m_cache->cacheSize();
}

// The device made here comes back through insert once filled; both calls must reach the same
// cache.
QIODevice* QtSharedAbstractNetworkCache::prepare(const QNetworkCacheMetaData& metaData)
{
    return m_cache->prepare(metaData);
}

void QtSharedAbstractNetworkCache::insert(QIODevice* device)
{
    m_cache->insert(device);
}

void QtSharedAbstractNetworkCache::clear()
{
    m_cache->clear();
}
