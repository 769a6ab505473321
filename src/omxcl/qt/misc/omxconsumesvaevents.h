#pragma once

#include <cstdarg>

class omxRaisesVaEvents;
class omxVaEvent;

// A listener of an omxRaisesVaEvents; overrides the form its raiser uses.
// Called in the raising thread.
class omxConsumesVaEvents
{
public:
    // args is the listener's own copy: it may read it to the end.
    virtual void onVaEvent(omxRaisesVaEvents* raiser, int eventId, va_list args);
    virtual void onEvent(omxRaisesVaEvents* raiser, const omxVaEvent* event);
    virtual ~omxConsumesVaEvents() = default;
};
