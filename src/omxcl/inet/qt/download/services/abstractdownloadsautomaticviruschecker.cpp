/*
 * Hands finished downloads to the virus checker, at once or as soon as their lock goes. While
 * enabled, it follows three signals: a finish checks the download or puts it in m_waiting, an
 * unlock checks one that waits, and a removal takes it out. Disabling cuts the connections and
 * forgets the waiting downloads.
 */
#include "abstractdownloadsautomaticviruschecker.h"

#include "abstractdownloadsviruschecker.h"
#include "inet/qt/download/abstractdownloadslocksmanager.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"

AbstractDownloadsAutomaticVirusChecker::AbstractDownloadsAutomaticVirusChecker(
    QSharedPointer<AbstractDownloadsVirusChecker> checker, QSharedPointer<AbstractDownloadsTracker> tracker,
    QSharedPointer<AbstractDownloadsInfosKeeper> infos, QSharedPointer<AbstractDownloadsLocksManager> locks,
    QObject* parent)
    : QObject(parent)
    , m_checker(std::move(checker))
    , m_tracker(std::move(tracker))
    , m_infos(std::move(infos))
    , m_locks(std::move(locks))
{
}

void AbstractDownloadsAutomaticVirusChecker::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (enabled) {
        // The handles are kept so that disabling cuts exactly these three connections.
        m_connections << connect(m_tracker.data(), &AbstractDownloadsTracker::downloadsFinished, this,
                                 &AbstractDownloadsAutomaticVirusChecker::onDownloadsFinished)
                      << connect(m_infos.data(), &AbstractDownloadsInfosKeeper::removed, this,
                                 &AbstractDownloadsAutomaticVirusChecker::onDownloadsRemoved)
                      << connect(m_locks.data(), &AbstractDownloadsLocksManager::lockChanged, this,
                                 &AbstractDownloadsAutomaticVirusChecker::onDownloadLockChanged);
        return;
    }
    for (const auto& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    // What waited is dropped unchecked, and enabling again does not bring it back.
    m_waiting.clear();
}

void AbstractDownloadsAutomaticVirusChecker::onDownloadsFinished(QList<qint64> ids)
{
    if (!m_enabled)
        return;
    // Only downloads with createdBy 1 and at least one file are passed on.
    const QList<qint64> selected = m_infos->filterIds(
        ids, [](const AbstractDownloadPersistentInfo* info) { return info->createdBy == 1 && !info->files.isEmpty(); });
    for (qint64 id : selected) {
        if (m_locks->isLocked(id))
            m_waiting.insert(id);
        else
            m_checker->checkDownload(id);
    }
}

void AbstractDownloadsAutomaticVirusChecker::onDownloadsRemoved(QList<qint64> ids)
{
    for (qint64 id : ids)
        m_waiting.remove(id);
}

void AbstractDownloadsAutomaticVirusChecker::onDownloadLockChanged(qint64 id, bool isLocked)
{
    // The lock is asked again because the signal may describe a state already past; if the
    // download is locked anew, it goes on waiting.
    if (!m_enabled || isLocked || !m_waiting.contains(id) || m_locks->isLocked(id))
        return;
    // Removed first, so a lock change during the check does not start a second one.
    m_waiting.remove(id);
    m_checker->checkDownload(id);
}
