#include "downloadsuuidsmanager.h"

#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"

DownloadsUuidsManager::DownloadsUuidsManager(QSharedPointer<AbstractDownloadsInfosKeeper> infos, QObject* parent)
    : QObject(parent), m_infos(std::move(infos))
{
    connect(m_infos.data(), &AbstractDownloadsInfosKeeper::reseted, this, &DownloadsUuidsManager::onReset);
    connect(m_infos.data(), &AbstractDownloadsInfosKeeper::added, this, &DownloadsUuidsManager::onAdded);
    connect(m_infos.data(), &AbstractDownloadsInfosKeeper::removed, this, &DownloadsUuidsManager::onRemoved);
    if (!m_infos->isEmpty())
        onReset();
}

bool DownloadsUuidsManager::hasUuid(const QUuid& uuid) const
{
    QMutexLocker locker(&m_mutex);
    return m_idsByUuid.contains(uuid);
}

qint64 DownloadsUuidsManager::idByUuid(const QUuid& uuid) const
{
    QMutexLocker locker(&m_mutex);
    const auto it = m_idsByUuid.constFind(uuid);
    return it == m_idsByUuid.cend() ? -1 : it->last();
}

QUuid DownloadsUuidsManager::uuidById(qint64 id) const
{
    QMutexLocker locker(&m_mutex);
    return m_uuidById.value(id);
}

void DownloadsUuidsManager::onReset()
{
    QHash<QUuid, QList<qint64>> idsByUuid;
    QHash<qint64, QUuid> uuidById;
    {
        const auto lock = m_infos->readLock();
        const auto refs = m_infos->infosRefsNoLock();
        idsByUuid.reserve(refs.size());
        uuidById.reserve(refs.size());
        for (auto it = refs.cbegin(); it != refs.cend(); ++it) {
            idsByUuid[it->info()->uuid].append(it.key());
            uuidById.insert(it.key(), it->info()->uuid);
        }
    }
    {
        QMutexLocker locker(&m_mutex);
        m_idsByUuid.swap(idsByUuid);
        m_uuidById.swap(uuidById);
    }
}

void DownloadsUuidsManager::unindexNoLock(qint64 id, const QUuid& uuid)
{
    const auto it = m_idsByUuid.find(uuid);
    if (it == m_idsByUuid.end())
        return;
    it->removeOne(id);
    if (it->isEmpty())
        m_idsByUuid.erase(it);
}

void DownloadsUuidsManager::onAdded(QList<qint64> ids)
{
    QList<std::pair<qint64, QUuid>> pairs;
    {
        const auto lock = m_infos->readLock();
        for (qint64 id : ids) {
            const auto ref = m_infos->infoRefNoLock(id);
            if (!ref.isNull())
                pairs.append({id, ref.info()->uuid});
        }
    }
    QMutexLocker locker(&m_mutex);
    for (const auto& [id, uuid] : std::as_const(pairs)) {
        const auto old = m_uuidById.constFind(id);
        if (old != m_uuidById.cend())
            unindexNoLock(id, *old);
        m_idsByUuid[uuid].append(id);
        m_uuidById.insert(id, uuid);
    }
}

// A uuid that two downloads share stays indexed while one of them is left,
// naming the one left: forgetting it would let an import bring that download
// in a second time.
void DownloadsUuidsManager::onRemoved(QList<qint64> ids)
{
    QMutexLocker locker(&m_mutex);
    for (qint64 id : ids) {
        const auto it = m_uuidById.constFind(id);
        if (it == m_uuidById.cend())
            continue;
        unindexNoLock(id, *it);
        m_uuidById.erase(it);
    }
}
