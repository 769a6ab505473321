#pragma once

#include <unordered_map>

#include "networkrequestrecord.h"
#include "omxthreadsafe4.h"
#include "qt/misc/omxraisesvaevents.h"
#include "requestsclock.h"

// Holds each completed request only while its event is handled: consumers
// read it with request() from their handlers.
class NetworkRequestsCollector : public omxThreadSafe4, public omxRaisesVaEvents
{
public:
    explicit NetworkRequestsCollector(RequestsClock now = systemRequestsClock());

    // Stores record under id (stamped with now), raises a
    // NetworkRequestsCollectorEvent without holding the lock, then drops it.
    void addRequest(int id, NetworkRequestRecord record);
    // A copy of the stored request; an empty record with time 0 when none.
    NetworkRequestRecord request(int id);

private:
    RequestsClock m_now;
    std::unordered_map<int, NetworkRequestRecord> m_requests;
};
