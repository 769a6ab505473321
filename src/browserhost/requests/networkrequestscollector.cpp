/*
 * Keeps a request in the table just long enough for the handlers of its event to copy it out by
 * id.
 */
#include "networkrequestscollector.h"

#include "networkrequestscollectorevent.h"

NetworkRequestsCollector::NetworkRequestsCollector(RequestsClock now) : m_now(std::move(now))
{
}

void NetworkRequestsCollector::addRequest(int id, NetworkRequestRecord record)
{
    {
        auto guard = lock();
        record.time = m_now();
        m_requests[id] = std::move(record);
    }
    // std::mutex is not recursive: a handler's request() would deadlock if the lock were still
    // held here.
    raiseEvent(NetworkRequestsCollectorEvent(id));
    auto guard = lock();
    m_requests.erase(id);
}

NetworkRequestRecord NetworkRequestsCollector::request(int id)
{
    auto guard = lock();
    const auto it = m_requests.find(id);
    return it == m_requests.end() ? NetworkRequestRecord() : it->second;
}
