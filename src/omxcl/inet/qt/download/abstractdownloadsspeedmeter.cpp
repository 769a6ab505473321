/*
 * Measures a joint speed from how far each registered download's byte count has grown since it was
 * last seen. Signals from the downloads lead to processBytesDownloaded(), which adds the growth to
 * the tracker's current window. The window is closed by rollWindow(), called both when bytes
 * arrive and when the speed is read, so no timer is needed.
 */
#include "abstractdownloadsspeedmeter.h"

#include "inet/qt/download/abstractdownload.h"

AbstractDownloadsSpeedMeter::AbstractDownloadsSpeedMeter()
    : AbstractDownloadsSpeedMeter({}, nullptr)
{
}

AbstractDownloadsSpeedMeter::AbstractDownloadsSpeedMeter(QSharedPointer<OperationSpeedTracker> tracker,
                                                         QObject* parent)
    : QObject(parent)
    , m_tracker(tracker ? tracker : QSharedPointer<OperationSpeedTracker>::create())
    , m_clock([] { return time(nullptr); })
{
}

void AbstractDownloadsSpeedMeter::registerDownload(AbstractDownload* download)
{
    if (!download || m_lastBytes.contains(download))
        return;
    // The count at registration is the baseline, so bytes fetched earlier do not show up as speed.
    m_lastBytes.insert(download, download->info().bytesDownloaded(false));
    connect(download, &AbstractDownload::changed, this, &AbstractDownloadsSpeedMeter::onDownloadChanged);
    connect(download, &AbstractDownload::running, this, &AbstractDownloadsSpeedMeter::onDownloadRunning);
    connect(download, &QObject::destroyed, this, &AbstractDownloadsSpeedMeter::onDownloadDestroyed);
}

void AbstractDownloadsSpeedMeter::rollWindow() const
{
    const time_t now = m_clock();
    // With 300 bytes in a window begun at second 10, a call at second 11 moves the 300 to
    // lastWindowBytes and begins an empty window at 11.
    if (difftime(now, m_tracker->windowStart) >= 1.0) {
        m_tracker->lastWindowBytes = m_tracker->windowBytes;
        m_tracker->windowBytes = 0;
        m_tracker->windowStart = now;
    }
}

qint64 AbstractDownloadsSpeedMeter::speed() const
{
    rollWindow();
    return m_tracker->lastWindowBytes ? m_tracker->lastWindowBytes : m_tracker->windowBytes;
}

void AbstractDownloadsSpeedMeter::processBytesDownloaded(AbstractDownload* download)
{
    const qint64 now = download->info().bytesDownloaded(false);
    const qint64 last = m_lastBytes.value(download, 0);
    if (now == last)
        return;
    if (now > last) {
        // Rolling comes before adding, so the new bytes do not land in a window that is already
        // over.
        rollWindow();
        m_tracker->windowBytes += now - last;
        m_tracker->totalBytes += now - last;
    }
    // A decrease (a restarted file) is recorded without counting.
    m_lastBytes.insert(download, now);
}

void AbstractDownloadsSpeedMeter::onDownloadChanged()
{
    if (auto d = qobject_cast<AbstractDownload*>(sender()))
        processBytesDownloaded(d);
}

void AbstractDownloadsSpeedMeter::onDownloadRunning(bool r)
{
    if (r)
        return;
    if (auto d = qobject_cast<AbstractDownload*>(sender()))
        processBytesDownloaded(d);
}

void AbstractDownloadsSpeedMeter::onDownloadDestroyed(QObject* d)
{
    // The entry has to go: a later download may get the same address, and registerDownload() would
    // take it for one already known.
    m_lastBytes.remove(d ? d : sender());
}
