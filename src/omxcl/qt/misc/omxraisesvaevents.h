#pragma once

#include <functional>
#include <vector>

class omxConsumesVaEvents;
class omxVaEvent;

// Observer support for classes without QObject. Raises may run in several
// threads at once; adding or removing a listener waits until no raise of this
// raiser is in progress, so a removed listener gets nothing once
// removeListener returned. Never add or remove from inside a callback of the
// same raiser: it would wait for itself.
class omxRaisesVaEvents
{
public:
    omxRaisesVaEvents() = default;
    omxRaisesVaEvents(const omxRaisesVaEvents&) = delete;
    omxRaisesVaEvents& operator=(const omxRaisesVaEvents&) = delete;
    virtual ~omxRaisesVaEvents();

    void raiseEvent(int eventId, ...);
    void raiseEvent(const omxVaEvent& event);

    void addListener(omxConsumesVaEvents* listener);
    void removeListener(omxConsumesVaEvents* listener);

private:
    void callListeners(const std::function<void(omxConsumesVaEvents*)>& call);
    // Returns with the shared mutex held and no raise of this raiser running.
    void lockWhenIdle();

    int m_raisingDepth = 0;
    std::vector<omxConsumesVaEvents*> m_listeners;
};
