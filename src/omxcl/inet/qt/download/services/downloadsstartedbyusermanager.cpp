/*
 * Runs a small per-download state machine, kept in m_stages, beside a flag in the keeper's
 * run-time infos. A start request opens an entry and sets the flag; the keeper's changed signal
 * then moves the entry from asked to running to ended, and one more run drops both. A stop request
 * drops both at once, while a removed download loses only its entry here.
 */
#include "downloadsstartedbyusermanager.h"

#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"

#include <QThread>

DownloadsStartedByUserManager::DownloadsStartedByUserManager(
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos, QObject* parent)
    : QObject(parent), m_runTimeInfos(std::move(runTimeInfos))
{
    // Its stages follow the live state's running alone.
    connect(m_runTimeInfos.data(), &AbstractDownloadsRunTimeInfosKeeper::changed, this,
            [this](const QList<qint64>& ids, quint64, bool otherFieldsMoved) {
                if (otherFieldsMoved)
                    onInfos2Changed(ids);
            });
    connect(m_runTimeInfos.data(), &AbstractDownloadsRunTimeInfosKeeper::removed, this,
            &DownloadsStartedByUserManager::onInfos2Removed);
}

bool DownloadsStartedByUserManager::isRunning(qint64 id) const
{
    return m_runTimeInfos->info(id).live->running;
}

void DownloadsStartedByUserManager::setMark(qint64 id, bool set)
{
    m_runTimeInfos->changeFlags(id, StartedByUserFlag, set ? BfumAdd : BfumClear, false);
}

void DownloadsStartedByUserManager::onUserWantsToStartDownload(qlonglong id)
{
    // The queued call runs later in this object's thread, so m_stages needs no lock.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "onUserWantsToStartDownload", Qt::QueuedConnection, Q_ARG(qlonglong, id));
        return;
    }
    // Stored before the flag changes: the keeper's changed comes back at once.
    m_stages.insert(id, isRunning(id) ? SeenRunning : AskedToStart);
    setMark(id, true);
}

void DownloadsStartedByUserManager::onUserWantsToStopDownload(qlonglong id)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "onUserWantsToStopDownload", Qt::QueuedConnection, Q_ARG(qlonglong, id));
        return;
    }
    // remove() tells whether an entry went, so a download without a stage does not have its flag
    // touched.
    if (m_stages.remove(id))
        setMark(id, false);
}

void DownloadsStartedByUserManager::onInfos2Changed(QList<qint64> ids)
{
    for (qint64 id : ids) {
        const auto it = m_stages.find(id);
        if (it == m_stages.end())
            continue;
        const bool running = isRunning(id);
        // A change moves an entry one step at most; a download asked to start but not yet running
        // stays as it is.
        if (*it == AskedToStart && running) {
            *it = SeenRunning;
        } else if (*it == SeenRunning && !running) {
            *it = RunEnded;
        } else if (*it == RunEnded && running) {
            // Erased before the flag is cleared, because the keeper's changed comes back at once
            // and must find no entry.
            m_stages.erase(it);
            setMark(id, false);
        }
    }
}

void DownloadsStartedByUserManager::onInfos2Removed(QList<qint64> ids)
{
    for (qint64 id : ids)
        m_stages.remove(id);
}
