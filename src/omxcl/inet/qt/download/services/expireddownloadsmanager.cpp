/*
 * Watches downloads that fail and decides, from their stored record and how long they had been
 * running, whether the link has probably run out. The tracker's failure signal starts a three-step
 * check: filter by record, filter by running time, then mark. Marked ids sit in a map with their
 * byte count, and the same mark is shown to others as a run-time flag. Later change signals
 * compare the count and lift both when it moves; removal signals just forget the id.
 */
#include "expireddownloadsmanager.h"

#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"

ExpiredDownloadsManager::ExpiredDownloadsManager(QSharedPointer<AbstractDownloadsTracker> tracker,
                                                 QSharedPointer<AbstractDownloadsInfosKeeper> infos,
                                                 QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos,
                                                 QObject* parent)
    : QObject(parent), m_tracker(std::move(tracker)), m_infos(std::move(infos)),
      m_runTimeInfos(std::move(runTimeInfos)), m_clock([] { return QDateTime::currentDateTime(); })
{
    connect(m_tracker.data(), &AbstractDownloadsTracker::downloadsFailed, this,
            &ExpiredDownloadsManager::onDownloadsFailed);
    connect(m_infos.data(), &AbstractDownloadsInfosKeeper::changed, this, &ExpiredDownloadsManager::onInfosChanged);
    connect(m_infos.data(), &AbstractDownloadsInfosKeeper::removed, this, &ExpiredDownloadsManager::onInfosRemoved);
}

void ExpiredDownloadsManager::onDownloadsFailed(QList<qint64> ids)
{
    // Copies out the ids that qualify, so that the tracker is asked only after the read lock is
    // released. A download with no bytes yet, or one that failed for another reason than HTTP,
    // never gets further.
    QList<qint64> candidates;
    {
        const auto lock = m_infos->readLock();
        for (qint64 id : ids) {
            const auto ref = m_infos->infoRefNoLock(id);
            if (ref.isNull())
                continue;
            const auto* info = ref.info();
            if (info->createdBy == 1 && info->moduleUid == QLatin1String("downloadsweb")
                && (info->flags & AbstractDownloadPersistentInfo::FlagAllowChangeSourceUrl)
                && info->bytesDownloaded(false) != 0 && !info->isFinished() && info->lastError->code != 0
                && info->lastError->category == "HttpError")
                candidates.append(id);
        }
    }
    const QDateTime now = m_clock();
    QList<qint64> soonAfterStart;
    for (qint64 id : std::as_const(candidates)) {
        // The validity test matters: secsTo gives 0 for an invalid time, which would pass as a
        // very recent start. The limit is exclusive: a failure 119 seconds after the start counts,
        // one at 120 does not.
        const QDateTime started = m_tracker->runningSince(id);
        if (started.isValid() && started.secsTo(now) < MaxSecondsAfterStart && !m_marked.contains(id))
            soonAfterStart.append(id);
    }
    QList<qint64> marked;
    {
        const auto lock = m_infos->readLock();
        for (qint64 id : std::as_const(soonAfterStart)) {
            const auto ref = m_infos->infoRefNoLock(id);
            // The lock was given up in between, so the record may be gone by now. The second look
            // at the map also catches an id that occurs twice in one signal, which would otherwise
            // be marked twice.
            if (ref.isNull() || m_marked.contains(id))
                continue;
            m_marked.insert(id, ref.info()->bytesDownloaded(false));
            marked.append(id);
        }
    }
    for (qint64 id : std::as_const(marked))
        m_runTimeInfos->changeFlags(id, LinkLikelyExpiredFlag, BfumAdd, false);
}

void ExpiredDownloadsManager::onInfosChanged(QList<qint64> ids)
{
    QList<qint64> unmarked;
    {
        const auto lock = m_infos->readLock();
        for (qint64 id : ids) {
            // Ids without a mark are passed over before their record is looked up, so ordinary
            // progress changes cost one hash lookup each.
            const auto it = m_marked.find(id);
            if (it == m_marked.end())
                continue;
            const auto ref = m_infos->infoRefNoLock(id);
            // Changes that leave the byte count alone, such as an edited field, keep the mark.
            // Marked at 5000 bytes, a download keeps it while the count is 5000 and loses it at
            // 5001, or at 0 after a restart.
            if (ref.isNull() || ref.info()->bytesDownloaded(false) == it.value())
                continue;
            m_marked.erase(it);
            unmarked.append(id);
        }
    }
    for (qint64 id : std::as_const(unmarked))
        m_runTimeInfos->changeFlags(id, LinkLikelyExpiredFlag, BfumClear, false);
}

// Only the map entry goes; the run-time flag is not touched.
void ExpiredDownloadsManager::onInfosRemoved(QList<qint64> ids)
{
    for (qint64 id : ids)
        m_marked.remove(id);
}
