/*
 * Collects errors from two sources into one hash: a pass over the records after a reset, and the
 * failure signals of the tracker. The pass fills the hash from another thread, so each other
 * access waits for it first. Neither source clears or overwrites an entry with a zero code.
 */
#include "downloadslasterrorskeeper.h"

#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"

DownloadsLastErrorsKeeper::DownloadsLastErrorsKeeper(QSharedPointer<AbstractDownloadsTracker> tracker,
                                                     QSharedPointer<AbstractDownloadsInfosKeeper> infos,
                                                     QObject* parent)
    : QObject(parent), m_tracker(std::move(tracker)), m_infos(std::move(infos))
{
    connect(m_tracker.data(), &AbstractDownloadsTracker::downloadsFailed, this,
            &DownloadsLastErrorsKeeper::onDownloadsFailed);
    connect(m_tracker.data(), &AbstractDownloadsTracker::finishedDownloadsFailed, this,
            &DownloadsLastErrorsKeeper::onDownloadsFailed);
    connect(m_infos.data(), &AbstractDownloadsInfosKeeper::reseted, this, &DownloadsLastErrorsKeeper::onInfosReseted);
    // Records loaded before the connection above have had their reset signal already, so the pass
    // is started by hand.
    if (!m_infos->isEmpty())
        onInfosReseted();
}

DownloadsLastErrorsKeeper::~DownloadsLastErrorsKeeper() = default;

AbstractError DownloadsLastErrorsKeeper::lastError(qint64 id) const
{
    m_resetPass.wait();
    return m_lastErrors.value(id);
}

void DownloadsLastErrorsKeeper::onInfosReseted()
{
    // The pass holds its own reference to the infos, which it locks and walks on its thread.
    const QSharedPointer<AbstractDownloadsInfosKeeper> infos = m_infos;
    m_resetPass.start([infos] { return infos->readLock(); }, [this, infos] {
        infos->forEachInfoNoLock([this](qint64 id, const auto& info, const auto&) {
            if (info->lastError->code != 0)
                m_lastErrors.insert(id, info->lastError);
        });
    });
}

void DownloadsLastErrorsKeeper::onDownloadsFailed(QList<qint64> ids)
{
    // Waited for before the read lock is taken, so that this thread does not hold the records
    // while the pass still needs them.
    m_resetPass.wait();
    const auto lock = m_infos->readLock();
    for (qint64 id : std::as_const(ids)) {
        const auto ref = m_infos->infoRefNoLock(id);
        // The record may be gone, or its error cleared, by the time the signal is handled; an
        // error kept earlier then stays.
        if (ref.isNull() || ref.info()->lastError->code == 0)
            continue;
        m_lastErrors.insert(id, ref.info()->lastError);
    }
}
