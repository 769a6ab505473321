#pragma once

#include <QAbstractNetworkCache>
#include <QSharedPointer>

// A network access manager deletes the cache it is given; each one gets this
// wrapper instead, so that all managers share the one real cache.
class QtSharedAbstractNetworkCache : public QAbstractNetworkCache
{
    Q_OBJECT
public:
    explicit QtSharedAbstractNetworkCache(QSharedPointer<QAbstractNetworkCache> cache, QObject* parent = nullptr);
    ~QtSharedAbstractNetworkCache() override;

    QNetworkCacheMetaData metaData(const QUrl& url) override;
    void updateMetaData(const QNetworkCacheMetaData& metaData) override;
    QIODevice* data(const QUrl& url) override;
    bool remove(const QUrl& url) override;
    qint64 cacheSize() const override;
    QIODevice* prepare(const QNetworkCacheMetaData& metaData) override;
    void insert(QIODevice* device) override;

public slots:
    void clear() override;

private:
    QSharedPointer<QAbstractNetworkCache> m_cache;
};
