/*
 * Gathers the ids of records that the keeper reports as added or changed, and hands them to the
 * store through a subclass's saveInfos and removeInfos. A download's own change goes into the
 * keeper first, and its id becomes pending only through the keeper's signal. Ids leave the pending
 * set before saveInfos runs, so a store whose write fails has to give them back through
 * requeueFailed.
 */
#include "inet/qt/download/manager/abstractdownloadsserializer.h"

#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"

AbstractDownloadsSerializer::AbstractDownloadsSerializer(QSharedPointer<AbstractDownloadsInfosKeeper> infos,
                                                         QObject* parent)
    : QObject(parent), m_infos(std::move(infos))
{
    // Loading resets the keeper and makes nothing pending.
    connect(m_infos.data(), &AbstractDownloadsInfosKeeper::added, this, &AbstractDownloadsSerializer::onInfoAdded);
    connect(m_infos.data(), &AbstractDownloadsInfosKeeper::changed, this,
            &AbstractDownloadsSerializer::onInfoChanged);
    connect(m_infos.data(), &AbstractDownloadsInfosKeeper::removed, this,
            &AbstractDownloadsSerializer::onInfoRemoved);
}

AbstractDownloadsSerializer::~AbstractDownloadsSerializer() = default;

void AbstractDownloadsSerializer::save(QList<qint64> ids)
{
    // A repeated id is written once.
    QSet<qint64> seen;
    seen.reserve(ids.size());
    // The first of each id keeps its place: 5, 7, 5 becomes 5, 7.
    ids.removeIf([&seen](qint64 id) {
        if (seen.contains(id))
            return true;
        seen.insert(id);
        return false;
    });
    for (qint64 id : std::as_const(ids))
        m_pendingIds.remove(id);
    // An empty list is not counted as a write, yet saveInfos still receives it.
    if (!ids.isEmpty())
        ++m_writesCount;
    saveInfos(ids);
}

void AbstractDownloadsSerializer::saveAll()
{
    // Copied before the set is cleared; the ids come in no particular order.
    const QList<qint64> ids = m_pendingIds.values();
    m_pendingIds.clear();
    if (!ids.isEmpty())
        ++m_writesCount;
    saveInfos(ids);
}

void AbstractDownloadsSerializer::registerDownload(AbstractDownload* dld, bool doRegister)
{
    if (!dld)
        return;
    // Once per download; named by the connection, since sender() walks every
    // sender of this object, thousands of downloads each time.
    disconnect(dld, nullptr, this, nullptr);
    if (doRegister)
        connect(dld, &AbstractDownload::changed, this, [this, dld] { onDownloadChanged(dld); });
}

void AbstractDownloadsSerializer::requeueFailed(const QList<qint64>& ids)
{
    for (qint64 id : ids) {
        // A record removed since its write was handed over must not become pending again.
        if (m_infos->contains(id))
            m_pendingIds.insert(id);
    }
}

void AbstractDownloadsSerializer::onDownloadChanged(AbstractDownload* download)
{
    m_infos->update(download->id(), download->info());
}

void AbstractDownloadsSerializer::onInfoChanged(QList<qint64> ids)
{
    for (qint64 id : ids)
        m_pendingIds.insert(id);
}

void AbstractDownloadsSerializer::onInfoAdded(QList<qint64> ids)
{
    onInfoChanged(ids);
}

void AbstractDownloadsSerializer::onInfoRemoved(QList<qint64> ids)
{
    // Unmarked first, so that a later saveAll does not hand over an id whose record is gone.
    for (qint64 id : ids)
        m_pendingIds.remove(id);
    removeInfos(ids);
}
