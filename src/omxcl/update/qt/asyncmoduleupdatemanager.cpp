#include "update/qt/asyncmoduleupdatemanager.h"

AsyncModuleUpdateManager::AsyncModuleUpdateManager(std::unique_ptr<BaseModuleUpdateManager> inner,
                                                   std::chrono::milliseconds pollInterval)
    : m_inner(std::move(inner)), m_pollInterval(pollInterval)
{
}

AsyncModuleUpdateManager::~AsyncModuleUpdateManager()
{
    m_inner->abort();
    {
        std::lock_guard lock(m_threads.mutex());
        m_threads.stopRequested = true;
    }
    m_threads.wakeUp().notify_all();
    m_threads.joinAll();
    {
        std::lock_guard lock(m_tasksMutex);
        m_tasks.clear();
    }
    m_inner.reset();
}

bool AsyncModuleUpdateManager::reset()
{
    m_inner->abort();
    return queueTask(TaskReset);
}

bool AsyncModuleUpdateManager::isBusy() const
{
    std::lock_guard lock(m_tasksMutex);
    return m_busy || !m_tasks.empty();
}

bool AsyncModuleUpdateManager::queueTask(int task)
{
    std::lock_guard lock(m_tasksMutex);
    m_tasks.push_back(task);
    bool start = false;
    {
        std::lock_guard threadsLock(m_threads.mutex());
        start = !m_threads.hasThreads() && !m_threads.stopRequested;
    }
    // The worker is not woken: it finds the task at its next poll.
    if (start)
        m_threads.startThread([](void* self) { static_cast<AsyncModuleUpdateManager*>(self)->workerLoop(); }, this);
    return true;
}

void AsyncModuleUpdateManager::runTask(int task)
{
    switch (task) {
    case TaskReset:
        m_inner->reset();
        break;
    case TaskCheck:
        raiseEvent(0, int(m_inner->checkForUpdates()));
        break;
    case TaskDownload:
        raiseEvent(0, int(m_inner->downloadUpdates()));
        break;
    case TaskInstall:
        raiseEvent(0, int(m_inner->installUpdates()));
        break;
    default:
        break;
    }
}

void AsyncModuleUpdateManager::workerLoop()
{
    std::unique_lock lock(m_threads.mutex());
    for (;;) {
        const auto deadline = std::chrono::steady_clock::now() + m_pollInterval;
        m_threads.wakeUp().wait_until(lock, deadline, [this] { return m_threads.stopRequested; });
        if (m_threads.stopRequested)
            break;
        lock.unlock();
        int task = 0;
        {
            std::lock_guard tasksLock(m_tasksMutex);
            if (!m_tasks.empty()) {
                task = m_tasks.front();
                m_tasks.pop_front();
                m_busy = true;
            }
        }
        if (task) {
            runTask(task);
            std::lock_guard tasksLock(m_tasksMutex);
            m_busy = false;
        }
        lock.lock();
    }
    lock.unlock();
    m_threads.onThreadExit();
}
