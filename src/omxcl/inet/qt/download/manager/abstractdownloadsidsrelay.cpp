#include "inet/qt/download/manager/abstractdownloadsidsrelay.h"

#include <QTimer>
#include <algorithm>

AbstractDownloadsIdsRelay::AbstractDownloadsIdsRelay(QObject* context, Receiver receiver, int gatherMs)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->context = context;
    m_shared->receiver = std::move(receiver);
    m_shared->gatherMs = gatherMs;
}

AbstractDownloadsIdsRelay::~AbstractDownloadsIdsRelay()
{
    // A connection may still announce in its thread; it reaches nothing now.
    const std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->context = nullptr;
    m_shared->ids.clear();
}

void AbstractDownloadsIdsRelay::gather(Shared& shared, const std::shared_ptr<Shared>& owner, const QList<qint64>& ids)
{
    if (ids.isEmpty())
        return;
    const std::lock_guard<std::mutex> lock(shared.mutex);
    if (!shared.context)
        return;
    const bool first = shared.ids.empty();
    shared.ids.insert(shared.ids.end(), ids.cbegin(), ids.cend());
    // One call waits already for the rest.
    if (!first)
        return;
    QObject* context = shared.context;
    if (shared.gatherMs <= 0) {
        QMetaObject::invokeMethod(context, [owner] { handOver(owner); }, Qt::QueuedConnection);
        return;
    }
    // The timer is started in the context's thread, where it runs.
    QMetaObject::invokeMethod(context, [owner, context, gatherMs = shared.gatherMs] {
        QTimer::singleShot(gatherMs, Qt::PreciseTimer, context, [owner] { handOver(owner); });
    }, Qt::QueuedConnection);
}

void AbstractDownloadsIdsRelay::handOver(const std::shared_ptr<Shared>& shared)
{
    std::vector<qint64> ids;
    {
        const std::lock_guard<std::mutex> lock(shared->mutex);
        if (!shared->context)
            return;
        ids.swap(shared->ids);
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    // The receiver runs in the context's thread, where only this relay's owner
    // destroys it.
    shared->receiver(QList<qint64>(ids.cbegin(), ids.cend()));
}
