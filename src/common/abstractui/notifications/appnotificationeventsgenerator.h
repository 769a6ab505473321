#pragma once

#include "notifications/appnotificationevent.h"

#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <functional>

class AbstractDownloadsTracker;
class AbstractUiDownloadBuildAndAdd;
class QTimer;
class SmartDownloadsTracker;

// Turns engine activity into notification events, a burst into one: each
// kind is given after a second without a new occurrence or, while it keeps
// recurring, about three seconds after its first. Main thread.
class AppNotificationEventsGenerator : public QObject
{
    Q_OBJECT
public:
    // Nanoseconds of a monotonic clock.
    using SteadyClock = std::function<qint64()>;

    AppNotificationEventsGenerator(QSharedPointer<AbstractDownloadsTracker> downloadsTracker,
                                   QSharedPointer<SmartDownloadsTracker> smartDownloadsTracker,
                                   QSharedPointer<AbstractUiDownloadBuildAndAdd> buildAndAdd,
                                   QObject* parent = nullptr);
    ~AppNotificationEventsGenerator() override;

    // For tests: the clock the bursts are measured with, and the tick.
    void setClock(SteadyClock clock) { m_clock = std::move(clock); }
    QTimer* timer() const { return m_timer; }

signals:
    void gotEvent(AppNotificationEvent::Event e);

private slots:
    void onDownloadsFinished();
    void onDownloadsFailed();
    void onDownloadAdded(qlonglong id, bool silentMode);
    void onAllDownloadsFinished();
    void onTimer();

private:
    struct PendingEvent
    {
        int event = AppNotificationEvent::Unknown;
        qint64 firstTime = 0;
        qint64 lastTime = 0;
    };

    void queue(AppNotificationEvent::Event event);

    QSharedPointer<AbstractDownloadsTracker> m_downloadsTracker;
    QSharedPointer<SmartDownloadsTracker> m_smartDownloadsTracker;
    QSharedPointer<AbstractUiDownloadBuildAndAdd> m_buildAndAdd;
    QTimer* m_timer;
    // At most one entry per event, in the order the events first came.
    QList<PendingEvent> m_pending;
    SteadyClock m_clock;
};
