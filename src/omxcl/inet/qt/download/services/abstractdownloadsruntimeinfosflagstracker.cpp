#include "abstractdownloadsruntimeinfosflagstracker.h"

#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"

AbstractDownloadsRunTimeInfosFlagsTracker::AbstractDownloadsRunTimeInfosFlagsTracker(
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> infos, QObject* parent)
    : QObject(parent), m_infos(std::move(infos))
{
    auto* keeper = m_infos.data();
    using Tracker = AbstractDownloadsRunTimeInfosFlagsTracker;
    connect(keeper, &AbstractDownloadsRunTimeInfosKeeper::added, this, &Tracker::onInfos2Added);
    connect(keeper, &AbstractDownloadsRunTimeInfosKeeper::reseted, this, &Tracker::onInfos2Reseted);
    // A change that moved no flag (the live state's) leaves every word as it is.
    connect(keeper, &AbstractDownloadsRunTimeInfosKeeper::changed, this,
            [this](const QList<qint64>& ids, quint64 movedFlags, bool) {
                if (movedFlags)
                    onInfos2Changed(ids);
            });
    connect(keeper, &AbstractDownloadsRunTimeInfosKeeper::removed, this, &Tracker::onInfos2Removed);
    if (!m_infos->isEmpty())
        onInfos2Reseted();
}

void AbstractDownloadsRunTimeInfosFlagsTracker::emitChanges(const DownloadsFlagsMemory::Changes& changes)
{
    // Most notifications move no flag: half a dozen listeners would each walk an empty list.
    if (!changes.ids.isEmpty())
        emit flagsChanged(changes.ids, changes.prevFlags, changes.currentFlags);
}

void AbstractDownloadsRunTimeInfosFlagsTracker::onInfos2Reseted()
{
    QList<std::pair<qint64, quint64>> current;
    current.reserve(m_infos->count());
    // In place: a copy of the table held here makes the engine's next write copy every record.
    m_infos->readAll([&current](qint64 id, const AbstractDownloadRunTimeInfo& info) { current.append({id, info.flags}); });
    emitChanges(m_flags.reset(current));
}

void AbstractDownloadsRunTimeInfosFlagsTracker::onInfos2Added(QList<qint64> ids)
{
    onInfos2Changed(std::move(ids));
}

void AbstractDownloadsRunTimeInfosFlagsTracker::onInfos2Changed(QList<qint64> ids)
{
    // A change of a few noted straight from the records, with no list of
    // their words made first.
    constexpr qsizetype FewIds = 8;
    if (ids.size() <= FewIds) {
        DownloadsFlagsMemory::Changes changes;
        m_infos->forEachOf(ids, [&](qint64 id, const AbstractDownloadRunTimeInfo* info) {
            m_flags.note(id, info ? info->flags : 0, changes);
        });
        emitChanges(changes);
        return;
    }
    // One lock for the list and no copy of each record: the start lists every download.
    const QList<quint64> flags = m_infos->readEach(ids, [](const auto* info) { return info ? info->flags : 0; });
    emitChanges(m_flags.note(ids, flags));
}

void AbstractDownloadsRunTimeInfosFlagsTracker::onInfos2Removed(QList<qint64> ids)
{
    m_flags.forget(ids);
}
