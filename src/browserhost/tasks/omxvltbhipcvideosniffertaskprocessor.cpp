#include "omxvltbhipcvideosniffertaskprocessor.h"

#include "messages/omxvltbhipcvideosniffertaskresponse.h"
#include "requests/mediarequestsanalyzer.h"

omxVltBhIpcVideoSnifferTaskProcessor::omxVltBhIpcVideoSnifferTaskProcessor(
    std::shared_ptr<MediaRequestsAnalyzer> analyzer, QObject* parent)
    : omxVltBhIpcTaskProcessor(parent), m_analyzer(std::move(analyzer))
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
        const bool found = m_analyzer && !m_analyzer->findMediaRequests(call.webPageUrl).empty();
        response->videoSniffer.result = found ? "1" : "0";
    } else {
        // CreateVideoDownloadFromUrl included, until the host hands
        // downloads to the main program.
        response->error = "failure";
    }
    reply(task, response);
}
