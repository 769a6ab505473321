#pragma once

#include "inet/qt/download/manager/downloadspeedsamples.h"

#include <QObject>
#include <QSharedPointer>
#include <QTimer>
#include <functional>

class AbstractDownloadsSpeedTracker;

// A day-long log of the total download speed: each entry the peak of one
// interval. Never cleared; it takes zeros while nothing runs.
class AbstractDownloadsTotalSpeedTracker : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<qint64()>;

    // The clock is that of the first feed, made here; none takes the wall clock.
    AbstractDownloadsTotalSpeedTracker(QSharedPointer<AbstractDownloadsSpeedTracker> speedTracker, int capacity,
                                       int interval, QObject* parent = nullptr, Clock clock = {});

    const DownloadSpeedSamples& downloadSpeedSamples() const { return m_samples; }
    QTimer& updateTimer() { return m_timer; }

public slots:
    void update();

private:
    QSharedPointer<AbstractDownloadsSpeedTracker> m_speedTracker;
    DownloadSpeedSamples m_samples;
    QTimer m_timer;
    Clock m_clock;
};
