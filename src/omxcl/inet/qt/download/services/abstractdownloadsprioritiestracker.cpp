/*
 * Caches the priority that the rule gives each download's record. The keeper's signals keep the
 * cache in step: additions fill it, changes update entries already there, removals drop them and a
 * reset empties it. priority() fills gaps when asked, which is why the hash is mutable.
 */
#include "abstractdownloadsprioritiestracker.h"

#include "downloadnetworkpriorityrule.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"

AbstractDownloadsPrioritiesTracker::AbstractDownloadsPrioritiesTracker(
    QSharedPointer<AbstractDownloadsInfosKeeper> infos, QSharedPointer<DownloadNetworkPriorityRule> rule,
    QObject* parent)
    : QObject(parent), m_infos(std::move(infos)), m_rule(std::move(rule))
{
    connect(m_infos.data(), &AbstractDownloadsInfosKeeper::added, this,
            &AbstractDownloadsPrioritiesTracker::onInfosAdded);
    connect(m_infos.data(), &AbstractDownloadsInfosKeeper::reseted, this,
            &AbstractDownloadsPrioritiesTracker::onInfosReseted);
    connect(m_infos.data(), &AbstractDownloadsInfosKeeper::changed, this,
            &AbstractDownloadsPrioritiesTracker::onInfosChanged);
    connect(m_infos.data(), &AbstractDownloadsInfosKeeper::removed, this,
            &AbstractDownloadsPrioritiesTracker::onInfosRemoved);
    if (!m_infos->isEmpty())
        onInfosReseted();
}

bool AbstractDownloadsPrioritiesTracker::computed(qint64 id, int& priority) const
{
    const AbstractDownloadsInfosKeeper::InfoRef ref = m_infos->infoRef(id, true);
    if (ref.isNull())
        return false;
    // The record stays locked while the rule reads it.
    const auto lock = ref.readLocker();
    priority = m_rule->priority(*ref.info());
    return true;
}

int AbstractDownloadsPrioritiesTracker::priority(qint64 id) const
{
    const auto it = m_priorities.constFind(id);
    if (it != m_priorities.cend())
        return *it;
    int p = 0;
    // The 0 for a missing record is not cached, so a record that appears later gets its real
    // priority.
    if (!computed(id, p))
        return 0;
    m_priorities.insert(id, p);
    return p;
}

void AbstractDownloadsPrioritiesTracker::onInfosAdded(const QList<qint64>& ids)
{
    for (qint64 id : ids) {
        int p = 0;
        if (computed(id, p))
            m_priorities.insert(id, p);
    }
    emit changed(ids);
}

void AbstractDownloadsPrioritiesTracker::onInfosChanged(const QList<qint64>& ids)
{
    QList<qint64> changedIds;
    for (qint64 id : ids) {
        const auto it = m_priorities.find(id);
        int p = 0;
        // Skips ids nobody has read, vanished records and equal results. A cached 5 computed again
        // as 5 stays silent, while 7 is stored and announced.
        if (it == m_priorities.end() || !computed(id, p) || p == *it)
            continue;
        *it = p;
        changedIds.append(id);
    }
    if (!changedIds.isEmpty())
        emit changed(changedIds);
}

void AbstractDownloadsPrioritiesTracker::onInfosRemoved(const QList<qint64>& ids)
{
    for (qint64 id : ids)
        m_priorities.remove(id);
}

void AbstractDownloadsPrioritiesTracker::onInfosReseted()
{
    m_priorities.clear();
    // Any value read earlier may be outdated now, so every id is announced and priorities are
    // computed again on demand.
    emit changed(m_infos->ids());
}
