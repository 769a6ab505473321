#include "inet/qt/download/addedbatchwatch.h"

#include "inet/qt/download/abstractdownload.h"

#include <QTimer>
#include <algorithm>

namespace {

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
    for (const QSharedPointer<AbstractDownload>& d : std::as_const(m_downloads))
        if (d)
            connect(d.data(), &AbstractDownload::changed, this, &AddedBatchWatch::look);
    QTimer::singleShot(m_boundMs, this, &AddedBatchWatch::settle);
    look();
}

void AddedBatchWatch::look()
{
    if (std::all_of(m_downloads.cbegin(), m_downloads.cend(),
                    [](const QSharedPointer<AbstractDownload>& d) { return !d || hasSettled(*d); }))
        settle();
}

void AddedBatchWatch::settle()
{
    if (std::exchange(m_settled, true))
        return;
    AbstractError error;
    for (const QSharedPointer<AbstractDownload>& d : std::as_const(m_downloads)) {
        if (d && d->info().hasError()) {
            error = d->info().lastError.get();
            break;
        }
    }
    for (const QSharedPointer<AbstractDownload>& d : std::as_const(m_downloads))
        if (d)
            disconnect(d.data(), nullptr, this, nullptr);
    emit settled(m_id, error);
}
