/*
 * Delivers events to the registered listeners in the thread that raises them. Both raiseEvent()
 * forms go through callListeners(), which counts the raise in m_raisingDepth and then calls out
 * without the lock. addListener() and removeListener() change the vector only after lockWhenIdle()
 * has seen that count at 0.
 */
#include "omxraisesvaevents.h"

#include "omxconsumesvaevents.h"

#include <algorithm>
#include <cstdarg>
#include <mutex>
#include <thread>

namespace {

// One lock for all raisers and listeners of the program.
std::recursive_mutex& eventsMutex()
{
    // Created on first use, so it is ready even for raisers used during static initialisation.
    static std::recursive_mutex mutex;
    return mutex;
}

} // namespace

omxRaisesVaEvents::~omxRaisesVaEvents()
{
    std::lock_guard<std::recursive_mutex> lock(eventsMutex());
    m_listeners.clear();
}

void omxRaisesVaEvents::raiseEvent(int eventId, ...)
{
    va_list args;
    va_start(args, eventId);
    callListeners([this, eventId, &args](omxConsumesVaEvents* listener) {
        // Each listener reads the arguments from the start.
        va_list copy;
        va_copy(copy, args);
        listener->onVaEvent(this, eventId, copy);
        va_end(copy);
    });
    va_end(args);
}

void omxRaisesVaEvents::raiseEvent(const omxVaEvent& event)
{
    callListeners([this, &event](omxConsumesVaEvents* listener) { listener->onEvent(this, &event); });
}

void omxRaisesVaEvents::callListeners(const std::function<void(omxConsumesVaEvents*)>& call)
{
    {
        std::lock_guard<std::recursive_mutex> lock(eventsMutex());
        ++m_raisingDepth;
    }
    // Unlocked: the vector cannot change while the depth is above 0.
    for (omxConsumesVaEvents* listener : m_listeners)
        call(listener);
    std::lock_guard<std::recursive_mutex> lock(eventsMutex());
    --m_raisingDepth;
}

void omxRaisesVaEvents::lockWhenIdle()
{
    eventsMutex().lock();
    // The lock is released between checks because callListeners() needs it to lower the depth;
    // waiting with it held would never end.
    while (m_raisingDepth != 0) {
        eventsMutex().unlock();
        std::this_thread::yield();
        eventsMutex().lock();
    }
}

void omxRaisesVaEvents::addListener(omxConsumesVaEvents* listener)
{
    lockWhenIdle();
    m_listeners.push_back(listener);
    eventsMutex().unlock();
}

void omxRaisesVaEvents::removeListener(omxConsumesVaEvents* listener)
{
    lockWhenIdle();
    // Removes one entry: a listener added twice must be removed twice. An unknown listener is
    // ignored.
    auto it = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (it != m_listeners.end())
        m_listeners.erase(it);
    eventsMutex().unlock();
}
