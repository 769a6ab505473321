#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mediarequest.h"

class MediaRequestsCollector;

// The video sniffer's read-only view of the detected media.
class MediaRequestsAnalyzer
{
public:
    explicit MediaRequestsAnalyzer(std::shared_ptr<MediaRequestsCollector> collector);

    std::vector<MediaRequest> findMediaRequests(const std::string& tabUrl) const;

private:
    std::shared_ptr<MediaRequestsCollector> m_collector;
};
