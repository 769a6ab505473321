#include "abstractdownloadstotalspeedtracker.h"

#include "abstractdownloadsspeedtracker.h"

#include <ctime>

AbstractDownloadsTotalSpeedTracker::AbstractDownloadsTotalSpeedTracker(
    QSharedPointer<AbstractDownloadsSpeedTracker> speedTracker, int capacity, int interval, QObject* parent,
    Clock clock)
    : QObject(parent), m_speedTracker(std::move(speedTracker)), m_samples(quint64(capacity), interval),
      m_clock(clock ? std::move(clock) : Clock([] { return qint64(std::time(nullptr)); }))
{
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &AbstractDownloadsTotalSpeedTracker::update);
    m_timer.start();
    update();
}

void AbstractDownloadsTotalSpeedTracker::update()
{
    m_samples.addSample(m_speedTracker->totalDownloadSpeed(), m_clock());
}
