/*
 * Keeps started threads in a list guarded by one mutex. An entry leaves it in one of two ways: the
 * ending thread detaches and erases itself, or joinAll takes entries from the front until none is
 * left.
 */
#include "update/qt/threadsmanager.h"

#include <algorithm>

void ThreadsManager::startThread(std::function<void(void*)> function, void* argument)
{
    auto thread = std::make_shared<std::thread>(std::move(function), argument);
    std::lock_guard lock(m_mutex);
    if (thread->joinable())
        m_threads.push_back(thread);
}

void ThreadsManager::onThreadExit()
{
    std::lock_guard lock(m_mutex);
    const auto self = std::this_thread::get_id();
    auto it = std::find_if(m_threads.begin(), m_threads.end(), [&](const auto& t) { return t->get_id() == self; });
    // Once a stop is asked the owner joins; a detached thread could still be
    // leaving this function while the owner is destroyed.
    if (it != m_threads.end() && !m_joining && !stopRequested) {
        (*it)->detach();
        m_threads.erase(it);
    }
}

void ThreadsManager::joinAll()
{
    for (;;) {
        std::shared_ptr<std::thread> first;
        {
            std::lock_guard lock(m_mutex);
            if (m_threads.empty())
                return;
            first = m_threads.front();
            m_joining = true;
        }
        // The join runs without the lock because the ending thread needs it in onThreadExit;
        // m_joining keeps that thread from detaching itself meanwhile.
        if (first->joinable())
            first->join();
        std::lock_guard lock(m_mutex);
        if (!m_threads.empty() && m_threads.front() == first)
            m_threads.erase(m_threads.begin());
        m_joining = false;
    }
}
