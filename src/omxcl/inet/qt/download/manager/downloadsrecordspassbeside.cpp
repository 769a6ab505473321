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
            const auto held = readLock();
            locked.set_value();
            pass();
        }).share();
    lockTaken.wait();
    const std::lock_guard guard(m_mutex);
    m_done = std::move(done);
}

void DownloadsRecordsPassBeside::wait() const
{
    std::shared_future<void> done;
    {
        const std::lock_guard guard(m_mutex);
        done = m_done;
    }
    if (done.valid())
        done.wait();
}
