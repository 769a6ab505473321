/*
 * Carries stage calls from the callers' threads to one worker thread. queueTask() appends a task,
 * raises m_taskQueued and starts or wakes the worker; workerLoop() takes the tasks in order, and
 * runTask() calls the inner manager. m_tasksMutex guards the queue and m_busy, the mutex of
 * m_threads guards the wake-up flag; where both are held, m_tasksMutex is taken first.
 */
#include "update/qt/asyncmoduleupdatemanager.h"

AsyncModuleUpdateManager::AsyncModuleUpdateManager(std::unique_ptr<BaseModuleUpdateManager> inner)
    : m_inner(std::move(inner))
{
}

AsyncModuleUpdateManager::~AsyncModuleUpdateManager()
{
    // The stop request must precede the join, or a sleeping worker would never end. The inner
    // manager goes last, as the worker calls into it until it is joined.
    shutDown();
    m_threads.joinAll();
    {
        std::lock_guard lock(m_tasksMutex);
        m_tasks.clear();
    }
    m_inner.reset();
}

void AsyncModuleUpdateManager::shutDown()
{
    {
        std::lock_guard lock(m_threads.mutex());
        m_threads.stopRequested = true;
    }
    m_threads.wakeUp().notify_all();
    // A plain abort misses a stage that has not marked itself running yet,
    // and the join would then wait for its whole download.
    m_inner->shutDown();
}

bool AsyncModuleUpdateManager::reset()
{
    // Runs on the caller's thread, since a queued abort would wait behind the stage it is to stop.
    // Tasks already queued still come before the reset.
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
        m_taskQueued = true;
        start = !m_threads.hasThreads() && !m_threads.stopRequested;
    }
    // m_tasksMutex is still held, so no second caller can look for a thread between the test above
    // and the start.
    if (start)
        m_threads.startThread([](void* self) { static_cast<AsyncModuleUpdateManager*>(self)->workerLoop(); }, this);
    else
        m_threads.wakeUp().notify_all();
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
        // Asleep until a task comes: a poll woke the thread 20 times a second
        // for as long as the program ran after its first check.
        m_threads.wakeUp().wait(lock, [this] { return m_threads.stopRequested || m_taskQueued; });
        if (m_threads.stopRequested)
            break;
        m_taskQueued = false;
        // Released while a task runs, so that queueTask() and shutDown() need not wait for a whole
        // stage.
        lock.unlock();
        int task = 0;
        bool more = false;
        {
            std::lock_guard tasksLock(m_tasksMutex);
            if (!m_tasks.empty()) {
                task = m_tasks.front();
                m_tasks.pop_front();
                // Set under the same lock as the removal, so isBusy() sees no gap between waiting
                // and running.
                m_busy = true;
            }
            more = !m_tasks.empty();
        }
        if (task) {
            runTask(task);
            std::lock_guard tasksLock(m_tasksMutex);
            m_busy = false;
        }
        lock.lock();
        // One flag stands for the whole queue. If two tasks arrive before the worker wakes, the
        // first pass clears the flag and takes one; without this the second would wait for the
        // next queueTask().
        if (more)
            m_taskQueued = true;
    }
    lock.unlock();
    m_threads.onThreadExit();
}
