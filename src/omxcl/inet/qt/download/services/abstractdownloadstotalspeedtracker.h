#pragma once

#include "inet/qt/download/manager/downloadspeedsamples.h"

#include <QObject>
#include <QSharedPointer>
#include <functional>

class AbstractDownloadsSpeedTracker;

// A day-long log of the total download speed: each entry the peak of one
// interval. Never cleared; it takes zeros while nothing runs. It ticks with
// the speed tracker's sampling, which stops while nothing runs: the zeros of
// such a span are put in when it ticks or is read next.
class AbstractDownloadsTotalSpeedTracker : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<qint64()>;

    // The clock is that of the first feed, made here; none takes the wall clock.
    AbstractDownloadsTotalSpeedTracker(QSharedPointer<AbstractDownloadsSpeedTracker> speedTracker, int capacity,
                                       int interval, QObject* parent = nullptr, Clock clock = {});

    const DownloadSpeedSamples& downloadSpeedSamples() const;

public slots:
    void update();

private:
    // The intervals closed since the last tick, each with the zero a tick a second would have given it.
    void closeSkippedIntervals(qint64 now) const;

    QSharedPointer<AbstractDownloadsSpeedTracker> m_speedTracker;
    mutable DownloadSpeedSamples m_samples;
    Clock m_clock;
};
