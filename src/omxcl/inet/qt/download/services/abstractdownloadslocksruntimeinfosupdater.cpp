/*
 * Copies lock reasons from the locks manager to the run-time records, first for locks that already
 * exist and then at each lockChanged.
 */
#include "abstractdownloadslocksruntimeinfosupdater.h"

#include "inet/qt/download/abstractdownloadslocksmanager.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"

AbstractDownloadsLocksRunTimeInfosUpdater::AbstractDownloadsLocksRunTimeInfosUpdater(
    QSharedPointer<AbstractDownloadsLocksManager> locksManager,
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos, QObject* parent)
    : QObject(parent), m_locksManager(std::move(locksManager)), m_runTimeInfos(std::move(runTimeInfos))
{
    connect(m_locksManager.data(), &AbstractDownloadsLocksManager::lockChanged, this,
            &AbstractDownloadsLocksRunTimeInfosUpdater::onLockChanged);
    // Locks taken before the connection was made sent no signal to this object.
    for (qint64 id : m_locksManager->lockedIds())
        m_runTimeInfos->setLockReason(id, shownReason(id));
}

void AbstractDownloadsLocksRunTimeInfosUpdater::onLockChanged(qint64 id, bool isLocked)
{
    // shownReason never returns an empty text, so an empty reason in the record can stand for no
    // lock.
    m_runTimeInfos->setLockReason(id, isLocked ? shownReason(id) : QString());
}

QString AbstractDownloadsLocksRunTimeInfosUpdater::shownReason(qint64 id) const
{
    const QString reason = m_locksManager->lockReason(id);
    return reason.isEmpty() ? QStringLiteral("unknown") : reason;
}
