/*
 * Builds one download request from a list of URL texts and hands it to the incoming-downloads
 * processor.
 */
#include "uifrontendincomingdownloadstools.h"

#include "inet/qt/download/abstractincomingdownloadsprocessor.h"

UiFrontendIncomingDownloadsTools::UiFrontendIncomingDownloadsTools(
    QSharedPointer<AbstractIncomingDownloadsProcessor> processor, QObject* parent)
    : QObject(parent), m_processor(std::move(processor))
{
}

void UiFrontendIncomingDownloadsTools::createIncomingDownload(QStringList urls)
{
    // The processor is null when the channel factory supplied none; the call then does nothing, as
    // with an empty list.
    if (urls.isEmpty() || !m_processor)
        return;
    auto job = m_processor->createJob();
    job.request.flags = AbstractNewDownloadsRequest::AlwaysAsk;
    for (const QString& text : urls)
    {
        auto info = QSharedPointer<AbstractDownloadPersistentInfo>::create();
        info->createdBy = 1;
        info->source.url = QUrl(text, QUrl::TolerantMode);
        job.request.downloads.append(info);
    }
    // Sized after the loop, one set bit per download: three URLs give three bits, all selected.
    job.request.selectedDownloads = QBitArray(int(job.request.downloads.size()), true);
    m_processor->process(job);
}
