/*
 * Runs a pass on its own thread under a read lock taken there, and lets others wait for its end.
 * m_mayRun spares waiters the mutex once a pass is known to be over.
 */
#include "inet/qt/download/manager/downloadsrecordspassbeside.h"

#include <utility>

DownloadsRecordsPassBeside::~DownloadsRecordsPassBeside()
{
    wait();
}

void DownloadsRecordsPassBeside::start(ReadLock readLock, std::function<void()> pass)
{
    wait();
    std::promise<void> locked;
    std::future<void> lockTaken = locked.get_future();
    std::shared_future<void> done =
        std::async(std::launch::async, [readLock = std::move(readLock), pass = std::move(pass),
                                        locked = std::move(locked)]() mutable {
            // Held until the pass returns; start() is released only after the lock is taken.
            const auto held = readLock();
            locked.set_value();
            pass();
        }).share();
    lockTaken.wait();
    const std::lock_guard guard(m_mutex);
    m_done = std::move(done);
    ++m_generation;
    m_mayRun.store(true, std::memory_order_release);
}

void DownloadsRecordsPassBeside::wait() const
{
    // Acquire: a wait that cleared it had seen the pass's writes.
    if (!m_mayRun.load(std::memory_order_acquire))
        return;
    std::shared_future<void> done;
    quint64 generation = 0;
    {
        const std::lock_guard guard(m_mutex);
        done = m_done;
        generation = m_generation;
    }
    if (done.valid())
        done.wait();
    const std::lock_guard guard(m_mutex);
    // A start() during the wait raises m_generation. Clearing the flag then would let later waits
    // return while the new pass still runs.
    if (m_generation == generation)
        m_mayRun.store(false, std::memory_order_release);
}
