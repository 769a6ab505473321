/*
 * Thins out the tracker's failure reports, so that a download which keeps failing without getting
 * further is not reported each time. onDownloadsFailed compares the bytes downloaded now with the
 * count stored at the last report. A finish drops that count, so a later failure is a first one
 * again.
 */
#include "abstractfaileddownloadstracker.h"

#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"

AbstractFailedDownloadsTracker::AbstractFailedDownloadsTracker(QSharedPointer<AbstractDownloadsTracker> tracker,
                                                               QSharedPointer<AbstractDownloadsInfosKeeper> infos,
                                                               QObject* parent)
    : QObject(parent), m_tracker(std::move(tracker)), m_infos(std::move(infos))
{
    connect(m_tracker.data(), &AbstractDownloadsTracker::downloadsFailed, this,
            &AbstractFailedDownloadsTracker::onDownloadsFailed);
    connect(m_tracker.data(), &AbstractDownloadsTracker::downloadsFinished, this,
            &AbstractFailedDownloadsTracker::onDownloadsFinished);
}

void AbstractFailedDownloadsTracker::onDownloadsFailed(QList<qint64> ids)
{
    QList<qint64> reported;
    {
        const auto lock = m_infos->readLock();
        for (qint64 id : ids) {
            const auto ref = m_infos->infoRefNoLock(id);
            // No record is left for this id, so its stored count goes too.
            if (ref.isNull()) {
                m_reported.remove(id);
                continue;
            }
            const qint64 now = ref.info()->bytesDownloaded(false);
            const auto it = m_reported.find(id);
            if (it == m_reported.end()) {
                m_reported.insert(id, now);
                reported.append(id);
                continue;
            }
            const qint64 total = ref.info()->totalSize(true, false, false);
            const qint64 progress = now - it.value();
            // Of 1 GiB, 5 MiB is under one percent and stays quiet, while 11 MiB is passed on; of
            // 100 MiB, the 3 MiB minimum decides. An unknown total of -1 leaves just the minimum.
            // The stored count moves only on a report, so small steps add up.
            if (progress >= MinProgress && (total == -1 || progress > total / 100)) {
                it.value() = now;
                reported.append(id);
            }
        }
    }
    // Emitted after the read lock is released, so a directly connected slot can use the keeper
    // without that lock held.
    if (!reported.isEmpty())
        emit downloadsFailed(reported);
}

void AbstractFailedDownloadsTracker::onDownloadsFinished(QList<qint64> ids)
{
    for (qint64 id : ids)
        m_reported.remove(id);
}
