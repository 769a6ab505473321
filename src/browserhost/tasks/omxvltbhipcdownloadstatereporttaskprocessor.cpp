/*
 * Keeps a running count of open downloads per URL: a created report raises it, a report of another
 * state lowers it, and the optional observer hears of both.
 */
#include "omxvltbhipcdownloadstatereporttaskprocessor.h"

omxVltBhIpcDownloadStateReportTaskProcessor::omxVltBhIpcDownloadStateReportTaskProcessor(
    std::shared_ptr<DownloadStateObserver> observer, QObject* parent)
    : omxVltBhIpcTaskProcessor(parent), m_observer(std::move(observer))
{
}

void omxVltBhIpcDownloadStateReportTaskProcessor::process(std::shared_ptr<omxVltBhIpcTask> task, TaskReplyCallback reply)
{
    const auto& report = task->browser_download_state_report;
    if (report.state == "created") {
        ++m_openDownloads[report.url];
        if (m_observer)
            m_observer->downloadCreated(report.url);
    } else if (const auto it = m_openDownloads.find(report.url); it != m_openDownloads.end()) {
        // Erasing at zero keeps only positive counts in the map. After two created reports, one
        // ended report leaves 1, the next removes the entry, and a third changes nothing.
        if (--it->second <= 0)
            m_openDownloads.erase(it);
        if (m_observer)
            m_observer->downloadEnded(report.url);
    }
    reply(task, makeErrorResponse(*task, std::string()));
}

int omxVltBhIpcDownloadStateReportTaskProcessor::openDownloads(const std::string& url) const
{
    const auto it = m_openDownloads.find(url);
    return it == m_openDownloads.end() ? 0 : it->second;
}
