#include "inet/qt/download/manager/abstractdownloadsidsrelay.h"

#include <algorithm>

AbstractDownloadsIdsRelay::AbstractDownloadsIdsRelay(QObject* context, Receiver receiver)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->context = context;
    m_shared->receiver = std::move(receiver);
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
    if (first)
        QMetaObject::invokeMethod(shared.context, [owner] { handOver(owner); }, Qt::QueuedConnection);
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
