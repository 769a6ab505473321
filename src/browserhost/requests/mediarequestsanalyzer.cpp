/*
 * Passes lookups on to the shared collector, which keeps the detected media.
 */
#include "mediarequestsanalyzer.h"

#include "mediarequestscollector.h"

MediaRequestsAnalyzer::MediaRequestsAnalyzer(std::shared_ptr<MediaRequestsCollector> collector)
    : m_collector(std::move(collector))
{
}

std::vector<MediaRequest> MediaRequestsAnalyzer::findMediaRequests(const std::string& tabUrl) const
{
    // Without a collector the answer is an empty list.
    return m_collector ? m_collector->findMediaRequests(tabUrl) : std::vector<MediaRequest>();
}
