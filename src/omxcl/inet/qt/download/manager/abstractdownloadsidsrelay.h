#pragma once

#include <QList>
#include <QObject>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Hands the ids that a keeper announces in its thread to a receiver in
// another, in one queued call for all of them announced until the receiver
// runs: a queued connection posts an event, and wakes the receiver's loop,
// for every announcement (four or five per download).
class AbstractDownloadsIdsRelay
{
public:
    using Receiver = std::function<void(const QList<qint64>&)>;

    // `receiver` runs in `context`'s thread with the ids gathered since its
    // last call, each once, in ascending order; never once this relay is gone.
    // With `gatherMs`, the call waits that long after the first announcement
    // for the others: a receiver that keeps up would take each on its own.
    AbstractDownloadsIdsRelay(QObject* context, Receiver receiver, int gatherMs = 0);
    ~AbstractDownloadsIdsRelay();
    AbstractDownloadsIdsRelay(const AbstractDownloadsIdsRelay&) = delete;
    AbstractDownloadsIdsRelay& operator=(const AbstractDownloadsIdsRelay&) = delete;

    // Passes on the ids of the sender's signal, in the sender's thread.
    template<typename Sender>
    QMetaObject::Connection relay(Sender* sender, void (Sender::*signal)(const QList<qint64>&))
    {
        return QObject::connect(sender, signal, sender, [shared = m_shared](const QList<qint64>& ids) {
            gather(*shared, shared, ids);
        }, Qt::DirectConnection);
    }
    // From any thread.
    void announce(const QList<qint64>& ids) { gather(*m_shared, m_shared, ids); }

private:
    struct Shared
    {
        std::mutex mutex;
        QObject* context = nullptr;
        Receiver receiver;
        int gatherMs = 0;
        std::vector<qint64> ids;
    };

    static void gather(Shared& shared, const std::shared_ptr<Shared>& owner, const QList<qint64>& ids);
    static void handOver(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> m_shared;
};
