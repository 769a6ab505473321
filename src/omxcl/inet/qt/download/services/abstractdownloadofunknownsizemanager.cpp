/*
 * Polls a running download and stops it at a size limit. The download's running signal starts the
 * polling, and a single-shot timer keeps it going until the download stops, goes away or reaches
 * the limit.
 */
#include "abstractdownloadofunknownsizemanager.h"

#include "inet/qt/download/abstractdownload.h"

#include <QTimer>

AbstractDownloadOfUnknownSizeManager::AbstractDownloadOfUnknownSizeManager(QWeakPointer<AbstractDownload> download,
                                                                           qint64 maxSize, QObject* parent)
    : QObject(parent), m_download(std::move(download)), m_maxSize(maxSize)
{
    if (const QSharedPointer<AbstractDownload> d = m_download.toStrongRef())
        connect(d.data(), &AbstractDownload::running, this, &AbstractDownloadOfUnknownSizeManager::check);
    // Covers a download that was already running before the connection was made.
    check();
}

void AbstractDownloadOfUnknownSizeManager::check()
{
    const QSharedPointer<AbstractDownload> d = m_download.toStrongRef();
    if (!d || !d->isRunning())
        return;
    if (d->info().bytesDownloaded(false) >= m_maxSize) {
        // Set before the stop command, so code reacting to the stop already sees the reason.
        m_maxSizeReached = true;
        d->doCommand(AdcStop);
        return;
    }
    m_maxSizeReached = false;
    QTimer::singleShot(1000, this, &AbstractDownloadOfUnknownSizeManager::check);
}
