#include "qt/misc/downloadsruntimestoragesmanager.h"

#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "qt/misc/qtstoragesmonitor.h"

#include <QHash>
#include <QThread>
#include <algorithm>

DownloadsRuntimeStoragesManager::DownloadsRuntimeStoragesManager(
    QSharedPointer<QtStoragesMonitor> storages, QSharedPointer<AbstractDownloadsInfosKeeper> infos,
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos, QObject* parent)
    : QObject(parent), m_storages(std::move(storages)), m_infos(std::move(infos)),
      m_runTimeInfos(std::move(runTimeInfos))
{
    qRegisterMetaType<QList<qint64>>("QList<qint64>");
    connect(m_infos.data(), &AbstractDownloadsInfosKeeper::reseted, this, &DownloadsRuntimeStoragesManager::reset);
    connect(m_infos.data(), &AbstractDownloadsInfosKeeper::added, this, &DownloadsRuntimeStoragesManager::onInfosAdded);
    connect(m_infos.data(), &AbstractDownloadsInfosKeeper::filesPathsOnDiskChanged, this,
            &DownloadsRuntimeStoragesManager::onInfosChanged);
    connect(m_storages.data(), &QtStoragesMonitor::storageMounted, this, &DownloadsRuntimeStoragesManager::reset);
    connect(m_infos.data(), &AbstractDownloadsInfosKeeper::removed, this, &DownloadsRuntimeStoragesManager::onInfosRemoved);
    if (!m_infos->isEmpty())
        reset();
}

namespace {

// In id order, each change held back by a suspended keeper lands at the
// end of its sorted list instead of shifting it.
void sortById(QList<std::pair<qint64, QString>>& pairs)
{
    std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

} // namespace

DownloadsRuntimeStoragesManager::Pairs DownloadsRuntimeStoragesManager::collect(const QList<qint64>& ids) const
{
    Pairs pairs;
    const auto lock = m_infos->readLock();
    for (qint64 id : ids) {
        if (const auto* info = m_infos->findNoLock(id))
            pairs.append({id, info->destination.path});
    }
    sortById(pairs);
    return pairs;
}

// Every record in place: no list of the ids first and no look-up of each.
DownloadsRuntimeStoragesManager::Pairs DownloadsRuntimeStoragesManager::collectAll() const
{
    Pairs pairs;
    const auto lock = m_infos->readLock();
    pairs.reserve(m_infos->countNoLock());
    m_infos->forEachInfoNoLock([&pairs](qint64 id, const auto& info, const auto&) {
        pairs.append({id, info->destination.path});
    });
    sortById(pairs);
    return pairs;
}

void DownloadsRuntimeStoragesManager::apply(const Pairs& pairs)
{
    // Most downloads share a few folders: each is looked up once per pass.
    QHash<QString, int> storageIds;
    QList<std::pair<qint64, int>> idsAndStorageIds;
    idsAndStorageIds.reserve(pairs.size());
    // A whole pass starts from nothing: its pairs, in id order, are copied at once.
    const bool whole = m_lookedUpPaths.isEmpty();
    if (whole)
        m_lookedUpPaths.assign(pairs);
    // Neighbours in id order mostly share the folder: no hash of its text for them.
    const QString* previousPath = nullptr;
    int previousStorageId = -1;
    for (const auto& [id, path] : pairs) {
        int storageId = -1;
        if (previousPath && *previousPath == path) {
            storageId = previousStorageId;
        } else if (!path.isEmpty()) {
            auto it = storageIds.constFind(path);
            if (it == storageIds.constEnd()) {
                it = storageIds.insert(path, m_morePreciseAlg ? m_storages->storageIdByPathPrecise(path)
                                                              : m_storages->storageIdByPath(path));
            }
            storageId = *it;
        }
        previousPath = &path;
        previousStorageId = storageId;
        if (!whole)
            *m_lookedUpPaths.findOrInsert(id).first = path;
        idsAndStorageIds.append({id, storageId});
    }
    // One lock and one announcement for the pass, not one per download.
    m_runTimeInfos->setStorageIds(idsAndStorageIds);
}

void DownloadsRuntimeStoragesManager::reset()
{
    if (!m_inReset) {
        m_inReset = true;
        m_resetQueued = false;
        m_lookedUpPaths = {};
        apply(collectAll());
        m_inReset = false;
        return;
    }
    // A pass runs further up the stack: one more follows it, however many ask.
    if (!m_resetQueued) {
        m_resetQueued = true;
        QMetaObject::invokeMethod(this, &DownloadsRuntimeStoragesManager::reset, Qt::QueuedConnection);
    }
}

void DownloadsRuntimeStoragesManager::onInfosAdded(QList<qint64> ids)
{
    apply(collect(ids));
}

void DownloadsRuntimeStoragesManager::onInfosChanged(QList<qint64> ids)
{
    Pairs pairs = collect(ids);
    pairs.removeIf([this](const auto& pair) {
        const QString* lookedUp = m_lookedUpPaths.find(pair.first);
        return lookedUp && *lookedUp == pair.second;
    });
    if (!pairs.isEmpty())
        apply(pairs);
}

void DownloadsRuntimeStoragesManager::onInfosRemoved(const QList<qint64>& ids)
{
    m_lookedUpPaths.removeMany(ids);
}

void DownloadsRuntimeStoragesManager::enableMorePreciseAlg()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "enableMorePreciseAlg", Qt::QueuedConnection);
        return;
    }
    if (m_morePreciseAlg)
        return;
    m_morePreciseAlg = true;
    if (!m_resetQueued && !m_infos->isEmpty()) {
        m_resetQueued = true;
        QMetaObject::invokeMethod(this, &DownloadsRuntimeStoragesManager::reset, Qt::QueuedConnection);
    }
}
