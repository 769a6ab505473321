/*
 * Keeps a memory of each download's flags word and compares it with the keeper's records whenever
 * the keeper reports a change. Additions and changes are noted id by id, a reset replaces the
 * whole memory, and a removal forgets its ids. Any handler that touches the memory directly first
 * waits for a background reset pass, so the two never work on it together.
 */
#include "abstractdownloadsinfosflagstracker.h"

#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"

#include <QMetaMethod>

namespace {
// The caller must hold the keeper's read lock for the whole walk.
QList<std::pair<qint64, quint64>> flagsOfAllNoLock(const AbstractDownloadsInfosKeeper& infos)
{
    QList<std::pair<qint64, quint64>> current;
    current.reserve(infos.countNoLock());
    infos.forEachInfoNoLock([&current](qint64 id, const auto& info, const auto&) { current.append({id, info->flags}); });
    return current;
}
} // namespace

AbstractDownloadsInfosFlagsTracker::AbstractDownloadsInfosFlagsTracker(
    QSharedPointer<AbstractDownloadsInfosKeeper> infos, QObject* parent)
    : QObject(parent), m_infos(std::move(infos))
{
    auto* keeper = m_infos.data();
    connect(keeper, &AbstractDownloadsInfosKeeper::added, this, &AbstractDownloadsInfosFlagsTracker::onInfosAdded);
    connect(keeper, &AbstractDownloadsInfosKeeper::reseted, this, &AbstractDownloadsInfosFlagsTracker::onInfosReseted);
    connect(keeper, &AbstractDownloadsInfosKeeper::changed, this, &AbstractDownloadsInfosFlagsTracker::onInfosChanged);
    connect(keeper, &AbstractDownloadsInfosKeeper::removed, this, &AbstractDownloadsInfosFlagsTracker::onInfosRemoved);
    // Records loaded before this object existed sent it no signal, so they are read in now.
    if (!m_infos->isEmpty())
        onInfosReseted();
}

void AbstractDownloadsInfosFlagsTracker::emitChanges(const DownloadsFlagsMemory::Changes& changes)
{
    // Most notifications move no flag: half a dozen listeners would each walk an empty list.
    if (!changes.ids.isEmpty())
        emit flagsChanged(changes.ids, changes.prevFlags, changes.currentFlags);
}

void AbstractDownloadsInfosFlagsTracker::onInfosReseted()
{
    // Its changes would reach no one: the memory is all the reset leaves.
    if (!isSignalConnected(QMetaMethod::fromSignal(&AbstractDownloadsInfosFlagsTracker::flagsChanged))) {
        // The pass holds its own shared pointer, so the keeper outlives the walk over its records.
        const QSharedPointer<AbstractDownloadsInfosKeeper> infos = m_infos;
        m_resetPass.start([infos] { return infos->readLock(); },
                          [this, infos] { m_flags.reset(flagsOfAllNoLock(*infos)); });
        return;
    }
    m_resetPass.wait();
    QList<std::pair<qint64, quint64>> current;
    {
        const auto lock = m_infos->readLock();
        current = flagsOfAllNoLock(*m_infos);
    }
    // Emitted after the read lock is released, so listeners may use the keeper freely.
    emitChanges(m_flags.reset(current));
}

void AbstractDownloadsInfosFlagsTracker::onInfosAdded(QList<qint64> ids)
{
    onInfosChanged(std::move(ids));
}

void AbstractDownloadsInfosFlagsTracker::onInfosChanged(QList<qint64> ids)
{
    m_resetPass.wait();
    DownloadsFlagsMemory::Changes changes;
    {
        const auto lock = m_infos->readLock();
        for (qint64 id : ids) {
            const auto ref = m_infos->infoRefNoLock(id);
            // The record may have been removed since the notification was sent.
            if (!ref.isNull())
                m_flags.note(id, ref.info()->flags, changes);
        }
    }
    emitChanges(changes);
}

void AbstractDownloadsInfosFlagsTracker::onInfosRemoved(QList<qint64> ids)
{
    // A reset pass still running could otherwise put the removed ids back after they were
    // forgotten.
    m_resetPass.wait();
    m_flags.forget(ids);
}
