/*
 * Turns each fetch into one finished signal, with a record per download in m_pending. A fetch
 * without a limit transfers at once; one with a limit first queries the size, and
 * onDownloadRunning() then starts the transfer of the same download if the size fits. All work on
 * m_pending happens in this object's thread, to which download() reposts itself, so it has no
 * lock.
 */
#include "update/qt/easywwwmemdownloader.h"

#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadssimplefactory.h"

#include <QThread>
#include <utility>

EasyWwwMemDownloader::EasyWwwMemDownloader(QSharedPointer<AbstractDownloadsSimpleFactory> downloadsFactory,
                                           QObject* parent)
    : QObject(parent), m_downloadsFactory(std::move(downloadsFactory))
{
}

EasyWwwMemDownloader::~EasyWwwMemDownloader() = default;

void EasyWwwMemDownloader::download(AbstractDownloadSourceInfo source)
{
    download(std::move(source), -1);
}

void EasyWwwMemDownloader::download(AbstractDownloadSourceInfo source, qint64 fileSizeLimit)
{
    // The arguments are copied into the posted call; finished is then emitted from this object's
    // thread, not the caller's.
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(
            this, [this, source, fileSizeLimit] { download(source, fileSizeLimit); }, Qt::QueuedConnection);
        return;
    }
    AbstractDownloadPersistentInfo info;
    info.source = source;
    AbstractError error;
    std::unique_ptr<AbstractDownload> created =
        m_downloadsFactory ? m_downloadsFactory->createDownload(true, info, &error, QString(), -1, this) : nullptr;
    if (!created) {
        // A refused record leaves the error empty, which reads as success.
        if (error.code == 0)
            error = AbstractError(6, "GenericError", "easywwwmemdownloader,52");
        // This can be emitted before download() returns, so a caller in the same thread must
        // connect to finished first.
        emit finished(source, QByteArray(), error);
        return;
    }
    AbstractDownload* d = created.release();  // its parent, this downloader, owns it now
    // Recorded before a command is given, since the handlers look the download up here. A limit of
    // 5000 gives {true, 5000}, size query first; -1 gives {false, -1}.
    m_pending.insert(d, SizeCheck{fileSizeLimit != -1, fileSizeLimit});
    connect(d, &AbstractDownload::running, this, &EasyWwwMemDownloader::onDownloadRunning);
    if (fileSizeLimit != -1)
        connect(d, &AbstractDownload::changed, this, [this, d] { checkReceived(d); });
    d->doCommand(fileSizeLimit == -1 ? AdcStart : AdcQueryInfo);
}

bool EasyWwwMemDownloader::overLimit(const AbstractDownload* d, qint64 limit)
{
    const AbstractDownloadPersistentInfo& info = d->info();
    // Takes the largest single count, not the sum: 300 bytes in memory and a file with 500 done
    // give 500, which is over a limit of 400. Exactly 400 would still pass.
    qint64 received = info.destination.data.size();
    for (const AbstractDownloadFileInfo& file : info.files)
        received = qMax(received, file.doneBytes());
    return received > limit;
}

void EasyWwwMemDownloader::checkReceived(AbstractDownload* d)
{
    // A server may announce less than it sends: the limit holds for what arrives.
    const auto it = m_pending.find(d);
    // Nothing is checked during the size query, and after the first excess no second stop is sent.
    if (it == m_pending.end() || it->pending || it->overLimit || !overLimit(d, it->limit))
        return;
    // Set before the stop, as the download's end may be handled within doCommand() and must find
    // the reason there.
    it->overLimit = true;
    d->doCommand(AdcStop);
}

void EasyWwwMemDownloader::onDownloadRunning(bool isRunning)
{
    auto* d = qobject_cast<AbstractDownload*>(sender());
    if (isRunning || !d)
        return;
    const auto it = m_pending.find(d);
    if (it != m_pending.end()) {
        const AbstractDownloadPersistentInfo& info = d->info();
        const AbstractError lastError = d->lastError();
        // Tested before the download's own error, so that a transfer stopped for its size reports
        // the size. The count is taken again for bytes that came after the last check.
        if (it->limit != -1 && !it->pending && (it->overLimit || overLimit(d, it->limit))) {
            // Erased before the signal here and below: a receiver may call download() or
            // stopAll(), which change m_pending and would spoil the iterator.
            m_pending.erase(it);
            emit finished(info.source, QByteArray(), AbstractError(10, "GenericError", "easywwwmemdownloader,92"));
        } else if (lastError.code != 0) {
            m_pending.erase(it);
            emit finished(info.source, QByteArray(), lastError);
        } else if (it->pending) {
            const qint64 size = info.totalSize(false, false, false);
            // With a limit of 5000, an announced 5000 starts the transfer; 5001 or an unknown size
            // (-1) ends the fetch with an error.
            if (size != -1 && size <= it->limit) {
                // Cleared before the start, so that the next end is handled as that of the
                // transfer. The return keeps the download alive for it.
                it->pending = false;
                d->doCommand(AdcStart);
                return;
            }
            m_pending.erase(it);
            emit finished(info.source, QByteArray(), AbstractError(10, "GenericError", "easywwwmemdownloader,92"));
        } else {
            m_pending.erase(it);
            // An end without an error and without this flag is an incomplete transfer, so its
            // bytes are withheld.
            if (info.flags & AbstractDownloadPersistentInfo::FlagFinished)
                emit finished(info.source, info.destination.data, AbstractError());
            else
                emit finished(info.source, QByteArray(),
                              AbstractError(2, "GenericError", "easywwwmemdownloader,113"));
        }
    }
    d->setParent(nullptr);
    // Deleted later because the download is still emitting the signal that led here.
    d->deleteLater();
}

void EasyWwwMemDownloader::stopAll()
{
    // Taken out first: a fetch that a receiver of finished starts goes into the new, empty map and
    // does not disturb this loop.
    const QHash<AbstractDownload*, SizeCheck> pending = std::exchange(m_pending, {});
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        AbstractDownload* d = it.key();
        disconnect(d, nullptr, this, nullptr);
        // Copied, since info() refers to data inside the download deleted next.
        const AbstractDownloadSourceInfo source = d->info().source;
        delete d;
        emit finished(source, QByteArray(), AbstractError(2, "GenericError", "easywwwmemdownloader,stopped"));
    }
}
