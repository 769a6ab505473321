/*
 * Maintains an index between uuids and download ids in both directions, fed by the keeper's reset,
 * added and removed signals. A reset builds fresh tables in a pass of its own and swaps them in,
 * while additions and removals edit the tables in place. The lookups and the two editing slots
 * first wait for that pass and then take m_mutex, so they do not work on tables about to be
 * replaced.
 */
#include "downloadsuuidsmanager.h"

#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"

DownloadsUuidsManager::DownloadsUuidsManager(QSharedPointer<AbstractDownloadsInfosKeeper> infos, QObject* parent)
    : QObject(parent), m_infos(std::move(infos))
{
    connect(m_infos.data(), &AbstractDownloadsInfosKeeper::reseted, this, &DownloadsUuidsManager::onReset);
    connect(m_infos.data(), &AbstractDownloadsInfosKeeper::added, this, &DownloadsUuidsManager::onAdded);
    connect(m_infos.data(), &AbstractDownloadsInfosKeeper::removed, this, &DownloadsUuidsManager::onRemoved);
    // Downloads the keeper already holds are indexed here, without waiting for a signal.
    if (!m_infos->isEmpty())
        onReset();
}

bool DownloadsUuidsManager::hasUuid(const QUuid& uuid) const
{
    m_resetPass.wait();
    QMutexLocker locker(&m_mutex);
    return m_idByUuid.contains(uuid);
}

qint64 DownloadsUuidsManager::idByUuid(const QUuid& uuid) const
{
    m_resetPass.wait();
    QMutexLocker locker(&m_mutex);
    return m_idByUuid.value(uuid, -1);
}

QUuid DownloadsUuidsManager::uuidById(qint64 id) const
{
    m_resetPass.wait();
    QMutexLocker locker(&m_mutex);
    return m_uuidById.value(id);
}

void DownloadsUuidsManager::onReset()
{
    const QSharedPointer<AbstractDownloadsInfosKeeper> infos = m_infos;
    m_resetPass.start([infos] { return infos->readLock(); }, [this, infos] {
        QHash<QUuid, qint64> idByUuid;
        QHash<QUuid, QList<qint64>> earlierIdsByUuid;
        QHash<qint64, QUuid> uuidById;
        idByUuid.reserve(infos->countNoLock());
        uuidById.reserve(infos->countNoLock());
        infos->forEachInfoNoLock([&](qint64 id, const auto& info, const auto&) {
            const QUuid& uuid = info->uuid;
            const auto named = idByUuid.find(uuid);
            if (named == idByUuid.end()) {
                idByUuid.insert(uuid, id);
            } else {
                earlierIdsByUuid[uuid].append(*named);
                *named = id;
            }
            uuidById.insert(id, uuid);
        });
        // Only the swaps need the mutex. The locker is declared last, so it unlocks before the old
        // tables, now in the locals, are freed.
        QMutexLocker locker(&m_mutex);
        m_idByUuid.swap(idByUuid);
        m_earlierIdsByUuid.swap(earlierIdsByUuid);
        m_uuidById.swap(uuidById);
    });
}

void DownloadsUuidsManager::indexNoLock(qint64 id, const QUuid& uuid)
{
    const auto named = m_idByUuid.find(uuid);
    if (named == m_idByUuid.end()) {
        m_idByUuid.insert(uuid, id);
        return;
    }
    // Ids 5, 8 and 9 added in that order with one uuid leave 9 as the named one and 5, 8 in the
    // earlier list.
    m_earlierIdsByUuid[uuid].append(*named);
    *named = id;
}

void DownloadsUuidsManager::unindexNoLock(qint64 id, const QUuid& uuid)
{
    const auto named = m_idByUuid.find(uuid);
    if (named == m_idByUuid.end())
        return;
    const auto earlier = m_earlierIdsByUuid.find(uuid);
    // Removing the named id promotes the latest of the earlier ones: with 9 named and 5, 8
    // earlier, removing 9 names 8 and leaves 5.
    if (*named == id) {
        if (earlier == m_earlierIdsByUuid.end()) {
            m_idByUuid.erase(named);
            return;
        }
        *named = earlier->takeLast();
    } else if (earlier != m_earlierIdsByUuid.end()) {
        earlier->removeOne(id);
    }
    // An emptied list must go, since takeLast() above relies on every list in the map holding at
    // least one id.
    if (earlier != m_earlierIdsByUuid.end() && earlier->isEmpty())
        m_earlierIdsByUuid.erase(earlier);
}

void DownloadsUuidsManager::onAdded(QList<qint64> ids)
{
    m_resetPass.wait();
    QList<std::pair<qint64, QUuid>> pairs;
    {
        // The uuids are copied out under the keeper's lock, which is released before m_mutex is
        // taken.
        const auto lock = m_infos->readLock();
        for (qint64 id : ids) {
            const auto ref = m_infos->infoRefNoLock(id);
            if (!ref.isNull())
                pairs.append({id, ref.info()->uuid});
        }
    }
    QMutexLocker locker(&m_mutex);
    for (const auto& [id, uuid] : std::as_const(pairs)) {
        // An id that is already indexed is first taken out under its old uuid; otherwise that uuid
        // would go on naming it.
        const auto old = m_uuidById.constFind(id);
        if (old != m_uuidById.cend())
            unindexNoLock(id, *old);
        indexNoLock(id, uuid);
        m_uuidById.insert(id, uuid);
    }
}

// A uuid that two downloads share stays indexed while one of them is left,
// naming the one left: forgetting it would let an import bring that download
// in a second time.
void DownloadsUuidsManager::onRemoved(QList<qint64> ids)
{
    m_resetPass.wait();
    QMutexLocker locker(&m_mutex);
    for (qint64 id : ids) {
        const auto it = m_uuidById.constFind(id);
        if (it == m_uuidById.cend())
            continue;
        // Unindexed first, because *it refers into the entry that erase() destroys.
        unindexNoLock(id, *it);
        m_uuidById.erase(it);
    }
}
