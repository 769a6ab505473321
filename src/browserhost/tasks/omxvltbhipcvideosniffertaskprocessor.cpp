/*
 * Serves two named calls about a page, both based on the media requests the analyzer finds for its
 * URL: one tells whether there are such requests, the other turns them into downloads for the main
 * program. Each call is answered before process returns, and an unknown name gets an error.
 */
#include "omxvltbhipcvideosniffertaskprocessor.h"

#include "messages/omxvltbhipcvideosniffertaskresponse.h"
#include "downloads/wbeincomingdownloadsprocessor.h"
#include "messages/omxvltbhipcdownloadinfo.h"
#include "requests/mediarequestsanalyzer.h"

omxVltBhIpcVideoSnifferTaskProcessor::omxVltBhIpcVideoSnifferTaskProcessor(
    QSharedPointer<WbeIncomingDownloadsProcessor> incoming, std::shared_ptr<MediaRequestsAnalyzer> analyzer,
    QObject* parent)
    : omxVltBhIpcTaskProcessor(parent), m_incoming(std::move(incoming)), m_analyzer(std::move(analyzer))
{
}

void omxVltBhIpcVideoSnifferTaskProcessor::process(std::shared_ptr<omxVltBhIpcTask> task, TaskReplyCallback reply)
{
    const auto& call = task->video_sniffer.task;
    auto response = std::make_shared<omxVltBhIpcVideoSnifferTaskResponse>();
    response->id = task->id;
    response->type = task->type;
    response->isResponse = task->isRequest;
    if (call.name == "IsVideoFlash") {
        // Without an analyzer the answer is "0", not an error.
        const bool found = m_analyzer && !m_analyzer->findMediaRequests(call.webPageUrl).empty();
        response->videoSniffer.result = found ? "1" : "0";
    } else if (call.name == "CreateVideoDownloadFromUrl") {
        createVideoDownloads(task, response);
    } else {
        response->error = "failure";
    }
    reply(task, response);
}

void omxVltBhIpcVideoSnifferTaskProcessor::createVideoDownloads(
    const std::shared_ptr<omxVltBhIpcTask>& task, const std::shared_ptr<omxVltBhIpcVideoSnifferTaskResponse>& response)
{
    const auto media = m_analyzer ? m_analyzer->findMediaRequests(task->video_sniffer.task.webPageUrl)
                                  : std::vector<MediaRequest>();
    // On this path only the error is set; process sends the response after the return, so there
    // must be no reply here.
    if (media.empty() || !m_incoming) {
        response->error = "failure";
        return;
    }
    std::vector<std::shared_ptr<omxVltBhIpcDownloadInfo>> downloads;
    for (const MediaRequest& request : media) {
        auto download = std::make_shared<omxVltBhIpcDownloadInfo>();
        download->url = request.url;
        // Runs before the referer test below, which looks at what the headers have filled in.
        download->fillFromHttpHeaders(request.requestHeaders, request.responseHeaders);
        // The tab's URL stands in as referer only if no request headers were recorded. Recorded
        // headers that lack a referer are left as they are.
        if (request.requestHeaders.empty() && download->httpReferer.empty())
            download->httpReferer = request.tabUrl;
        downloads.push_back(std::move(download));
    }
    // All files go in one call, so three media requests make one job with three downloads.
    m_incoming->createDownloads(QString::fromStdString(task->id), downloads);
}
