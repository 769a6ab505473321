/*
 * Queues download requests while no processor is ready, and turns each into a processor job
 * afterwards. Additions and setReady both end in handOver, the one place that empties the queue.
 */
#include "apppendingdownloadsrequests.h"

#include "qtapplogstream.h"

AbstractNewDownloadsRequest AppPendingDownloadsRequests::requestForUrl(const QUrl& url)
{
    AbstractNewDownloadsRequest request;
    auto info = QSharedPointer<AbstractDownloadPersistentInfo>::create();
    info->source.url = url;
    info->createdBy = 1;
    request.downloads.append(info);
    // One bit per download: bit 0 marks the only entry as selected.
    request.selectedDownloads = QBitArray(1, true);
    return request;
}

void AppPendingDownloadsRequests::append(const AbstractNewDownloadsRequest& request)
{
    m_requests.append(request);
    if (m_ready)
        handOver();
}

void AppPendingDownloadsRequests::appendUrls(const QList<QUrl>& urls)
{
    for (const QUrl& url : urls)
        m_requests.append(requestForUrl(url));
    if (m_ready)
        handOver();
}

void AppPendingDownloadsRequests::setReady(AbstractIncomingDownloadsProcessor* processor)
{
    m_processor = processor;
    m_ready = true;
    handOver();
}

void AppPendingDownloadsRequests::setNotReady()
{
    m_ready = false;
    m_processor = nullptr;
}

void AppPendingDownloadsRequests::handOver()
{
    // The queue is emptied before the loop, so a request appended while process() runs goes to a
    // fresh list and cannot disturb this iteration.
    const QList<AbstractNewDownloadsRequest> requests = std::exchange(m_requests, {});
    for (const auto& request : requests) {
        // The QPointer also turns null when the processor is destroyed while requests are still
        // accepted.
        if (!m_processor) {
            OMX_LOG_DEFAULT << "[AppModule]: no incoming-downloads processor in this build: a request of "
                            << request.downloads.size() << " download(s) is dropped";
            continue;
        }
        AbstractNewDownloadsRequestJob job = m_processor->createJob();
        job.request = request;
        m_processor->process(job);
    }
}
