#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QObject>
#include <chrono>
#include <functional>
#include <utility>

// Hands a keeper's announcements to a listener of another thread in batches.
// Each queued signal costs the announcing thread an event and a wake-up of
// the listener's thread; here the announcing thread only appends while a batch
// waits for delivery, and deliveries come at least `interval` apart: a thread
// that takes each one as it comes would be woken for almost every change. They
// keep the order of the announcements; ids of consecutive announcements of one
// kind are merged, each id once. An announcement made in this object's own
// thread is delivered at once, after what was waiting.
class AbstractDownloadsAnnouncementsBatcher : public QObject
{
    Q_OBJECT

public:
    using IdsListener = std::function<void(const QList<qint64>& ids)>;

    explicit AbstractDownloadsAnnouncementsBatcher(std::chrono::milliseconds interval, QObject* parent = nullptr);
    ~AbstractDownloadsAnnouncementsBatcher() override;

    template <typename Keeper>
    void listen(const Keeper* keeper, void (Keeper::*signal)(const QList<qint64>&), IdsListener listener)
    {
        const int kind = addKind(std::move(listener));
        connect(keeper, signal, this, [this, kind](const QList<qint64>& ids) { take(kind, ids); },
                Qt::DirectConnection);
    }
    template <typename Keeper>
    void listen(const Keeper* keeper, void (Keeper::*signal)(), std::function<void()> listener)
    {
        const int kind = addKind([listener = std::move(listener)](const QList<qint64>&) { listener(); });
        connect(keeper, signal, this, [this, kind] { take(kind, {}); }, Qt::DirectConnection);
    }

private:
    struct Batch
    {
        int kind = 0;
        QList<qint64> ids;
    };

    int addKind(IdsListener listener);
    // In the announcing thread.
    void take(int kind, const QList<qint64>& ids);
    // In this object's thread.
    void deliverWhenDue();
    void deliver();

    const std::chrono::milliseconds interval;
    QElapsedTimer sinceDelivery;
    QList<IdsListener> listeners;
    QMutex mutex;
    QList<Batch> waiting;
    bool deliveryPosted = false;
};
