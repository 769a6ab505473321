/*
 * Passes on finish and failure signals so that a group of downloads is reported once, as its
 * parent, and only when the whole group has come to rest. Both signals go through the same
 * selection, which lets single downloads through at once and replaces children by their parent.
 * Which signal a parent appears in depends on the event that brought the group to rest: if the
 * last child fails, the parent is reported as failed, even if others finished.
 */
#include "smartdownloadstracker.h"

#include "abstractfaileddownloadstracker.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "inet/qt/download/manager/abstractparentdownloadssumminfosource.h"

SmartDownloadsTracker::SmartDownloadsTracker(QSharedPointer<AbstractDownloadsTracker> tracker,
                                             QSharedPointer<AbstractFailedDownloadsTracker> failedTracker,
                                             QSharedPointer<AbstractDownloadsInfosKeeper> infos,
                                             QSharedPointer<AbstractParentDownloadsSummInfoSource> parentsSummInfos,
                                             QObject* parent)
    : QObject(parent), m_tracker(std::move(tracker)), m_failedTracker(std::move(failedTracker)),
      m_infos(std::move(infos)), m_parentsSummInfos(std::move(parentsSummInfos))
{
    connect(m_tracker.data(), &AbstractDownloadsTracker::downloadsFinished, this,
            &SmartDownloadsTracker::onDownloadsFinished);
    connect(m_failedTracker.data(), &AbstractFailedDownloadsTracker::downloadsFailed, this,
            &SmartDownloadsTracker::onDownloadsFailed);
}

void SmartDownloadsTracker::onDownloadsFinished(QList<qint64> ids)
{
    // The selection can be empty, as when a child ends while its siblings still run; then no
    // signal is sent.
    const QList<qint64> selected = select(ids);
    if (!selected.isEmpty())
        emit downloadsFinished(selected);
}

void SmartDownloadsTracker::onDownloadsFailed(QList<qint64> ids)
{
    const QList<qint64> selected = select(ids);
    if (!selected.isEmpty())
        emit downloadsFailed(selected);
}

QList<qint64> SmartDownloadsTracker::select(const QList<qint64>& ids) const
{
    QList<qint64> result;
    QList<qint64> candidates;
    // Several children of one parent may come in one signal; the check keeps the parent from being
    // reported once for each.
    auto addCandidate = [&candidates](qint64 id) {
        if (!candidates.contains(id))
            candidates.append(id);
    };
    {
        const auto lock = m_infos->readLock();
        for (qint64 id : ids) {
            const auto ref = m_infos->infoRefNoLock(id);
            if (ref.isNull())
                continue;
            // Take parent 10 with children 11 and 12. When 11 ends, 10 becomes the candidate and
            // is held back while 12 runs; when 12 ends, 10 is tested again and passed on. The
            // children's own ids never reach the result.
            if (ref.info()->parentDownloadId != -1)
                addCandidate(ref.info()->parentDownloadId);
            else if (!ref.info()->rarelySet->childrenDownloadsIds.isEmpty())
                addCandidate(id);
            else
                result.append(id);
        }
    }
    QList<qint64> kept;
    // The summary is asked for after the read lock is released, so the lock is not held across
    // calls into another object.
    for (qint64 id : std::as_const(candidates)) {
        const AbstractDownloadSummInfo summ = m_parentsSummInfos->summInfo(id);
        // Children that run or may still start: the parent is not done yet.
        const bool waiting = !summ.finished && summ.startFlag(true);
        if (!summ.live->running && !waiting)
            kept.append(id);
    }
    // A parent may have been removed while no lock was held, so its record is looked up again
    // before it is reported. Parents thus follow the single downloads in the result, whatever
    // their order in the signal.
    const auto lock = m_infos->readLock();
    for (qint64 id : std::as_const(kept)) {
        if (!m_infos->infoRefNoLock(id).isNull())
            result.append(id);
    }
    return result;
}
