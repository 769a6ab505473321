/*
 * Runs a thread that sleeps until the deadline of the current script call and interrupts the
 * engine if the call is still going. Scopes count the nested calls and set the deadline, and the
 * mutex guards all state they share with the thread.
 */
#include "qtmsjsscriptwatchdog.h"

#include <QJSEngine>

QtMsJsScriptWatchdog::QtMsJsScriptWatchdog(QJSEngine* engine) : m_engine(engine)
{
    m_thread = std::thread([this] { run(); });
}

QtMsJsScriptWatchdog::~QtMsJsScriptWatchdog()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    // The thread must end before the members it uses are destroyed.
    m_wake.notify_all();
    m_thread.join();
}

void QtMsJsScriptWatchdog::setLimit(std::chrono::milliseconds limit)
{
    std::lock_guard lock(m_mutex);
    m_limit = limit;
}

std::chrono::milliseconds QtMsJsScriptWatchdog::limit() const
{
    std::lock_guard lock(m_mutex);
    return m_limit;
}

void QtMsJsScriptWatchdog::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        if (m_depth == 0 || m_fired) {
            m_wake.wait(lock);
            continue;
        }
        // The clock is compared again because a new outermost scope may have moved the deadline
        // during the wait.
        if (m_wake.wait_until(lock, m_deadline) == std::cv_status::timeout && m_depth > 0 && !m_fired &&
            std::chrono::steady_clock::now() >= m_deadline) {
            m_fired = true;
            m_engine->setInterrupted(true);
        }
    }
}

QtMsJsScriptWatchdog::Scope::Scope(QtMsJsScriptWatchdog& watchdog) : m_watchdog(watchdog)
{
    std::lock_guard lock(m_watchdog.m_mutex);
    // Nested calls share the outermost deadline: one begun 10 s into a 30 s limit has 20 s left.
    m_outermost = m_watchdog.m_depth++ == 0;
    if (m_outermost) {
        m_watchdog.m_fired = false;
        m_watchdog.m_deadline = std::chrono::steady_clock::now() + m_watchdog.m_limit;
    }
    m_watchdog.m_wake.notify_all();
}

QtMsJsScriptWatchdog::Scope::~Scope()
{
    std::lock_guard lock(m_watchdog.m_mutex);
    if (--m_watchdog.m_depth == 0 && m_watchdog.m_fired)
        m_watchdog.m_engine->setInterrupted(false);
    m_watchdog.m_wake.notify_all();
}

bool QtMsJsScriptWatchdog::Scope::interrupted() const
{
    std::lock_guard lock(m_watchdog.m_mutex);
    return m_watchdog.m_fired;
}
