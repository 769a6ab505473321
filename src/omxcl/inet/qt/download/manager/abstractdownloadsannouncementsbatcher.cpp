/*
 * Queues id lists by kind under a mutex and replays them to the listener whose index is that kind.
 * take() fills the queue in the announcing thread; deliverWhenDue() and deliver() empty it in this
 * object's thread.
 */
#include "abstractdownloadsannouncementsbatcher.h"

#include "inet/qt/download/manager/pendingdownloadids.h"

#include <QThread>
#include <QTimer>

AbstractDownloadsAnnouncementsBatcher::AbstractDownloadsAnnouncementsBatcher(std::chrono::milliseconds interval,
                                                                             QObject* parent)
    : QObject(parent), interval(interval)
{
}

AbstractDownloadsAnnouncementsBatcher::~AbstractDownloadsAnnouncementsBatcher() = default;

int AbstractDownloadsAnnouncementsBatcher::addKind(IdsListener listener)
{
    listeners.append(std::move(listener));
    return int(listeners.size()) - 1;
}

void AbstractDownloadsAnnouncementsBatcher::take(int kind, const QList<qint64>& ids)
{
    const bool ownThread = QThread::currentThread() == thread();
    {
        QMutexLocker locker(&mutex);
        // Only the last batch is merged into, which keeps the order: kinds 0, 0, 1, 0 make three
        // batches. An empty list still makes a batch, so signals without ids get through.
        if (waiting.isEmpty() || waiting.last().kind != kind)
            waiting.append(Batch{kind, {}});
        // Sorted, each id once: a listener's pass over the batch sees each download once.
        PendingDownloadIds::insertMany(waiting.last().ids, ids);
        if (!ownThread && !deliveryPosted) {
            deliveryPosted = true;
            QMetaObject::invokeMethod(this, &AbstractDownloadsAnnouncementsBatcher::deliverWhenDue,
                                      Qt::QueuedConnection);
        }
    }
    if (ownThread)
        deliver();
}

void AbstractDownloadsAnnouncementsBatcher::deliverWhenDue()
{
    // Before the first delivery the whole interval counts as waited. Later, with an interval of
    // 100 and 30 elapsed, the timer runs for 70.
    const auto waited = std::chrono::milliseconds(sinceDelivery.isValid() ? sinceDelivery.elapsed() : interval.count());
    if (waited < interval) {
        // Still posted: what comes meanwhile joins the batch.
        QTimer::singleShot(interval - waited, this, &AbstractDownloadsAnnouncementsBatcher::deliver);
        return;
    }
    deliver();
}

void AbstractDownloadsAnnouncementsBatcher::deliver()
{
    sinceDelivery.start();
    QList<Batch> batches;
    {
        QMutexLocker locker(&mutex);
        // Listeners run after the lock is released, so one that announces again from here can
        // enter take() without a deadlock.
        batches = std::exchange(waiting, {});
        deliveryPosted = false;
    }
    for (const Batch& batch : batches)
        listeners.at(batch.kind)(batch.ids);
}
