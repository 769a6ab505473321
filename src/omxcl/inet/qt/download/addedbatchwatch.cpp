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
    : QObject(parent), m_id(id), m_downloads(downloads), m_boundMs(boundMs)
{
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
