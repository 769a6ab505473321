#pragma once

// The base of event objects handed to omxConsumesVaEvents::onEvent.
class omxVaEvent
{
public:
    virtual ~omxVaEvent() = default;
};
