#pragma once

#include "qt/misc/omxvaevent.h"

// Raised by the NetworkRequestsCollector for a request just stored.
class NetworkRequestsCollectorEvent : public omxVaEvent
{
public:
    explicit NetworkRequestsCollectorEvent(int requestId) : requestId(requestId) {}

    const int requestId;
};
