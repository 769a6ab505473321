#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class QJSEngine;

// Interrupts a script call that runs past its limit, so one endless plug-in
// cannot freeze the thread that all downloads of its module share.
class QtMsJsScriptWatchdog
{
public:
    explicit QtMsJsScriptWatchdog(QJSEngine* engine);
    ~QtMsJsScriptWatchdog();

    void setLimit(std::chrono::milliseconds limit);
    std::chrono::milliseconds limit() const;

    // Watches one call; calls nest (a script's host call may run script again).
    class Scope
    {
    public:
        explicit Scope(QtMsJsScriptWatchdog& watchdog);
        ~Scope();
        // Whether the watchdog interrupted the call this scope watched.
        bool interrupted() const;

    private:
        QtMsJsScriptWatchdog& m_watchdog;
        bool m_outermost;
    };

private:
    void run();

    QJSEngine* const m_engine;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::chrono::milliseconds m_limit{30000};
    int m_depth = 0;
    bool m_fired = false;
    bool m_quit = false;
    std::chrono::steady_clock::time_point m_deadline;
    std::thread m_thread;
};
