#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Owns worker threads; a thread that ends by itself detaches, joinAll waits
// for the rest. Never call joinAll from one of its threads.
class ThreadsManager
{
public:
    virtual ~ThreadsManager() = default;

    void startThread(std::function<void(void*)> function, void* argument);
    void joinAll();
    // Called by a managed thread as its last step.
    void onThreadExit();
    // Only to see whether a thread runs; callers hold mutex().
    bool hasThreads() const { return !m_threads.empty(); }

    std::mutex& mutex() { return m_mutex; }
    std::condition_variable& wakeUp() { return m_wakeUp; }
    // Read and written under mutex().
    bool stopRequested = false;

private:
    std::vector<std::shared_ptr<std::thread>> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wakeUp;
    bool m_joining = false;
};
