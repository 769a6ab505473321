#include "browsertabsrequeststracker.h"

namespace {
constexpr size_t trackerPurgeAbove = 30;
constexpr double trackerMaxAgeSeconds = 180;
} // namespace

BrowserTabsRequestsTracker::BrowserTabsRequestsTracker(RequestsClock now) : m_now(std::move(now))
{
}

void BrowserTabsRequestsTracker::addRequest(const std::string& url, const std::string& tabUrl)
{
    auto guard = lock();
    const time_t now = m_now();
    if (m_registrations.size() > trackerPurgeAbove)
        purgeOld(now);
    m_registrations.push_back({url, tabUrl, now});
    m_byUrl[url].push_back(std::prev(m_registrations.end()));
}

// Registrations are kept in time order, so only the front needs looking at;
// a flood of young ones costs nothing per call.
void BrowserTabsRequestsTracker::purgeOld(time_t now)
{
    while (!m_registrations.empty() && difftime(now, m_registrations.front().time) >= trackerMaxAgeSeconds) {
        const auto oldest = m_registrations.begin();
        const auto byUrl = m_byUrl.find(oldest->url);
        // The oldest registration overall is the oldest of its URL.
        byUrl->second.pop_front();
        if (byUrl->second.empty())
            m_byUrl.erase(byUrl);
        m_registrations.erase(oldest);
    }
}

std::pair<std::string, time_t> BrowserTabsRequestsTracker::takeTabUrl(const std::string& url)
{
    auto guard = lock();
    const auto byUrl = m_byUrl.find(url);
    if (byUrl == m_byUrl.end())
        return {std::string(), 0};
    const auto registration = byUrl->second.front();
    std::pair<std::string, time_t> result{std::move(registration->tabUrl), registration->time};
    byUrl->second.pop_front();
    if (byUrl->second.empty())
        m_byUrl.erase(byUrl);
    m_registrations.erase(registration);
    return result;
}

size_t BrowserTabsRequestsTracker::size()
{
    auto guard = lock();
    return m_registrations.size();
}
