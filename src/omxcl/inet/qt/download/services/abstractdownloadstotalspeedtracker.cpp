/*
 * Logs the total download speed over time, fed by the speed tracker's sampling timer. A tick first
 * closes the intervals that passed without one and then adds the current total. A read closes them
 * too, which is why the log changes inside a const method.
 */
#include "abstractdownloadstotalspeedtracker.h"

#include "abstractdownloadsspeedtracker.h"

#include <QTimer>
#include <algorithm>
#include <ctime>

AbstractDownloadsTotalSpeedTracker::AbstractDownloadsTotalSpeedTracker(
    QSharedPointer<AbstractDownloadsSpeedTracker> speedTracker, int capacity, int interval, QObject* parent,
    Clock clock)
    : QObject(parent), m_speedTracker(std::move(speedTracker)), m_samples(quint64(capacity), interval),
      m_clock(clock ? std::move(clock) : Clock([] { return qint64(std::time(nullptr)); }))
{
    // After the speed tracker's own sampling, connected first: the total read is that second's.
    connect(&m_speedTracker->samplingTimer(), &QTimer::timeout, this, &AbstractDownloadsTotalSpeedTracker::update);
    update();
}

const DownloadSpeedSamples& AbstractDownloadsTotalSpeedTracker::downloadSpeedSamples() const
{
    closeSkippedIntervals(m_clock());
    return m_samples;
}

void AbstractDownloadsTotalSpeedTracker::update()
{
    const qint64 now = m_clock();
    // The zeros are older than this sample, so they have to go in first.
    closeSkippedIntervals(now);
    m_samples.addSample(m_speedTracker->totalDownloadSpeed(), now);
}

void AbstractDownloadsTotalSpeedTracker::closeSkippedIntervals(qint64 now) const
{
    const qint64 start = m_samples.intervalStart();
    // At least 1, as the interval is a divisor below.
    const qint64 interval = std::max(m_samples.interval(), 1);
    if (start == 0 || now - start < interval)
        return;
    const qint64 closed = (now - start) / interval;
    // Past a full log of them, the earlier ones are rotated out unseen.
    const qint64 kept = std::min(closed, qint64(m_samples.maxSamples()) + 1);
    // With start 1000, interval 60 and now 1250, four intervals are closed and zeros go in at
    // 1060, 1120, 1180 and 1240. If maxSamples is 2, three are kept and the zeros begin at 1120.
    qint64 at = start + (closed - kept) * interval;
    for (qint64 i = 0; i < kept; ++i) {
        at += interval;
        m_samples.addSample(0, at);
    }
}
