/*
 * Watches a batch of downloads and reports once when none is waiting any more or the time bound
 * passes. start() sorts out those already settled and connects to the rest; each change then reads
 * only the download that changed and drops it once settled. All ways end in settle(), which
 * searches the whole list for the first error. As start() can settle directly, receivers must be
 * connected before it is called.
 */
#include "inet/qt/download/addedbatchwatch.h"

#include "inet/qt/download/abstractdownload.h"

#include <QTimer>
#include <algorithm>

namespace {

// Any received byte in any file is enough; the download need not finish.
bool hasSettled(const AbstractDownload& d)
{
    const AbstractDownloadPersistentInfo& info = d.info();
    return info.isFinished() || info.hasError() ||
           std::any_of(info.files.cbegin(), info.files.cend(), [](const auto& f) { return f.doneBytes() > 0; });
}

} // namespace

AddedBatchWatch::AddedBatchWatch(qint64 id, const QList<QSharedPointer<AbstractDownload>>& downloads, int boundMs,
                                 QObject* parent)
    : QObject(parent), m_id(id), m_boundMs(boundMs)
{
    // The list's own download (its folder) ends with its links: the links are watched.
    for (const QSharedPointer<AbstractDownload>& d : downloads)
        if (d && d->id() != id)
            m_downloads.append(d);
    if (m_downloads.isEmpty())
        m_downloads = downloads; // one link left, added in the list's place
}

void AddedBatchWatch::start()
{
    for (const QSharedPointer<AbstractDownload>& d : std::as_const(m_downloads)) {
        if (!d || lookAt(*d))
            continue;
        m_waiting.insert(d.data());
        // Only the changed link is read: a walk of the list at each change costs the list's
        // length per change.
        AbstractDownload* watched = d.data();
        connect(watched, &AbstractDownload::changed, this, [this, watched] { look(watched); });
    }
    // The timer is bound to this object and does not fire after its destruction. If the batch
    // settles earlier, the later call returns at once.
    QTimer::singleShot(m_boundMs, this, &AddedBatchWatch::settle);
    if (m_waiting.isEmpty())
        settle();
}

bool AddedBatchWatch::lookAt(const AbstractDownload& d)
{
    ++m_reads;
    return hasSettled(d);
}

void AddedBatchWatch::look(AbstractDownload* d)
{
    // The set is checked before the read, so changes of a download already dropped are not counted
    // in m_reads.
    if (m_settled || !m_waiting.contains(d) || !lookAt(*d))
        return;
    forget(d);
}

void AddedBatchWatch::forget(AbstractDownload* d)
{
    if (!m_waiting.remove(d))
        return;
    disconnect(d, nullptr, this, nullptr);
    if (m_waiting.isEmpty())
        settle();
}

void AddedBatchWatch::settle()
{
    // exchange() sets the flag and returns the old value, so only the first of the possible calls
    // emits.
    if (std::exchange(m_settled, true))
        return;
    AbstractError error;
    // Walks the full list, not the waiting set, because failed downloads have already left that
    // set. An error that came after a download's first bytes is found here as well.
    for (const QSharedPointer<AbstractDownload>& d : std::as_const(m_downloads)) {
        if (d && d->info().hasError()) {
            error = d->info().lastError.get();
            break;
        }
    }
    for (AbstractDownload* d : std::as_const(m_waiting))
        disconnect(d, nullptr, this, nullptr);
    m_waiting.clear();
    emit settled(m_id, error);
}
