#pragma once

#include <condition_variable>
#include <mutex>

// The end of one acquisition, told by the provider's thread to the worker
// that waits in provide(). Standard primitives rather than a queued Qt
// signal: the thread sanitizer sees these, not Qt's own locks.
class ProviderWait
{
public:
    void arm()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = false;
    }
    // Notifies under the lock: a waiter that sees the end may destroy this
    // object at once, so nothing may touch it after the lock is released.
    void end()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
        m_cv.notify_all();
    }
    void wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [this] { return m_ended; });
    }
    bool ended()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ended;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_ended = true;
};
