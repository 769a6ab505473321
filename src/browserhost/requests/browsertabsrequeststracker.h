#pragma once

#include <ctime>
#include <deque>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

#include "omxthreadsafe4.h"
#include "requestsclock.h"

// Remembers which tab started a request URL, until its response takes it.
class BrowserTabsRequestsTracker : public omxThreadSafe4
{
public:
    explicit BrowserTabsRequestsTracker(RequestsClock now = systemRequestsClock());

    void addRequest(const std::string& url, const std::string& tabUrl);
    // The oldest registration of url, removed; ("", 0) when there is none.
    std::pair<std::string, time_t> takeTabUrl(const std::string& url);
    size_t size();

private:
    struct Registration
    {
        std::string url;
        std::string tabUrl;
        time_t time;
    };
    using Registrations = std::list<Registration>;

    void purgeOld(time_t now);

    RequestsClock m_now;
    // In registration order, so the old ones are found at the front.
    Registrations m_registrations;
    std::unordered_map<std::string, std::deque<Registrations::iterator>> m_byUrl;
};
