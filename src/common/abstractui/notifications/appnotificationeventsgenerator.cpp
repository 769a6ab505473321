/*
 * Merges bursts of download signals into single notification events. Each connected signal goes
 * through queue, which keeps one pending entry per event kind with its first and latest times and
 * starts the timer. onTimer emits the entries that are due and stops the timer once none are left.
 * A null source is simply not connected.
 */
#include "appnotificationeventsgenerator.h"

#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "inet/qt/download/services/smartdownloadstracker.h"
#include "newdownloads/abstractuidownloadbuildandadd.h"

#include <QTimer>
#include <chrono>

namespace {

// Tested only on the one-second ticks, so the real delay can be longer. For an event at 0 s and
// again at 0.4 s, the tick at 1 s sees 0.6 s of quiet and waits; the tick at 2 s sends it.
constexpr qint64 QuietNs = 1'000'000'000;
// Limits the delay when an event recurs every 0.5 s, say, and the quiet time is never reached.
constexpr qint64 LongestWaitNs = 3'000'000'000;

qint64 steadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

AppNotificationEventsGenerator::AppNotificationEventsGenerator(
    QSharedPointer<AbstractDownloadsTracker> downloadsTracker,
    QSharedPointer<SmartDownloadsTracker> smartDownloadsTracker, QSharedPointer<AbstractUiDownloadBuildAndAdd> buildAndAdd,
    QObject* parent)
    : QObject(parent),
      m_downloadsTracker(std::move(downloadsTracker)),
      m_smartDownloadsTracker(std::move(smartDownloadsTracker)),
      m_buildAndAdd(std::move(buildAndAdd)),
      m_timer(new QTimer(this)),
      m_clock(&steadyNowNs)
{
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &AppNotificationEventsGenerator::onTimer);
    if (m_downloadsTracker)
        connect(m_downloadsTracker.data(), &AbstractDownloadsTracker::allDownloadsFinished, this,
                &AppNotificationEventsGenerator::onAllDownloadsFinished);
    if (m_smartDownloadsTracker) {
        connect(m_smartDownloadsTracker.data(), &SmartDownloadsTracker::downloadsFinished, this,
                &AppNotificationEventsGenerator::onDownloadsFinished);
        connect(m_smartDownloadsTracker.data(), &SmartDownloadsTracker::downloadsFailed, this,
                &AppNotificationEventsGenerator::onDownloadsFailed);
    }
    if (m_buildAndAdd)
        connect(m_buildAndAdd.data(), &AbstractUiDownloadBuildAndAdd::added, this,
                &AppNotificationEventsGenerator::onDownloadAdded);
}

AppNotificationEventsGenerator::~AppNotificationEventsGenerator() = default;

void AppNotificationEventsGenerator::onDownloadsFinished()
{
    queue(AppNotificationEvent::DownloadsCompleted);
}

void AppNotificationEventsGenerator::onDownloadsFailed()
{
    queue(AppNotificationEvent::DownloadsFailed);
}

void AppNotificationEventsGenerator::onDownloadAdded(qlonglong, bool)
{
    queue(AppNotificationEvent::DownloadsAdded);
}

void AppNotificationEventsGenerator::onAllDownloadsFinished()
{
    queue(AppNotificationEvent::NoActiveDownloads);
}

void AppNotificationEventsGenerator::queue(AppNotificationEvent::Event event)
{
    const qint64 now = m_clock();
    auto it = std::find_if(m_pending.begin(), m_pending.end(), [event](const PendingEvent& e) {
        return e.event == event;
    });
    if (it == m_pending.end()) {
        m_pending.append({event, 0, 0});
        it = m_pending.end() - 1;
    }
    it->lastTime = now;
    // Zero marks a new entry. Repeats leave firstTime alone, so the longest wait counts from the
    // start of the burst.
    if (it->firstTime == 0)
        it->firstTime = now;
    // A running timer is left alone: start() would begin its interval again, and frequent events
    // could then hold off every tick.
    if (!m_timer->isActive())
        m_timer->start();
}

void AppNotificationEventsGenerator::onTimer()
{
    const qint64 now = m_clock();
    QList<AppNotificationEvent::Event> due;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (now - it->lastTime >= QuietNs || now - it->firstTime >= LongestWaitNs) {
            due.append(AppNotificationEvent::Event(it->event));
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    // Emitted after the loop because a slot may lead back to queue, whose append could invalidate
    // the iterator.
    for (AppNotificationEvent::Event event : std::as_const(due))
        emit gotEvent(event);
    // Checked after the signals, so an entry queued by a slot keeps the timer running.
    if (m_pending.isEmpty())
        m_timer->stop();
}
