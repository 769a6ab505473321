#pragma once

#include "inet/qt/download/manager/abstractdownloadsinfos3keeper.h"

#include <QHash>
#include <QMap>
#include <QMutex>
#include <QSharedPointer>

// A cache in front of another keeper that other threads may read at once.
// Its own updates keep the cached copy; an update reported by the backing
// keeper that this cache did not send drops the copy, so that the next read
// fetches it again. The mutex is never held while the backing keeper is
// called or a signal is emitted. Lives in the engine's thread.
class AbstractDownloadsInfos3KeeperInCache : public AbstractDownloadsInfos3Keeper
{
    Q_OBJECT
public:
    explicit AbstractDownloadsInfos3KeeperInCache(QSharedPointer<AbstractDownloadsInfos3Keeper> backing,
                                                  QObject* parent = nullptr);
    ~AbstractDownloadsInfos3KeeperInCache() override;

    bool isInfoAvailable(qint64 id) const override;
    AbstractDownloadPersistentInfo3 availableInfo(qint64 id) const override;
    bool isCached(qint64 id) const;

    using AbstractDownloadsInfos3Keeper::update;
    void query(qint64 id) override;
    void update(qint64 id, const AbstractDownloadPersistentInfo3& info, quint64 fields) override;
    void remove(QList<qint64> ids) override;

private slots:
    void onInfo(qint64 id, AbstractDownloadPersistentInfo3 info);
    void onUpdated(qint64 id);
    void onRemoved(QList<qint64> ids);

private:
    QSharedPointer<AbstractDownloadsInfos3Keeper> m_backing;
    mutable QMutex m_mutex;
    mutable QHash<qint64, AbstractDownloadPersistentInfo3> m_cache;
    // Updates sent to the backing keeper after changing the cached copy, whose
    // `updated` has not come back yet.
    QMap<qint64, int> m_pendingUpdates;
};
