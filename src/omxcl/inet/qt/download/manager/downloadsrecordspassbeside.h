#pragma once

#include "data/qt/qtreadlock.h"
#include <QReadLocker>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

// A pass over a keeper's records on a thread of its own. start() returns once
// the pass holds the keeper's read lock: the pass reads the records as they
// were at the call while the caller goes on, and a writer waits for it as for
// any reader. wait() returns once the pass is over, at once when none runs;
// it may be called from any thread that holds no lock the pass takes after
// its read lock; once a pass is known over, it returns without a lock (a
// reader may ask once per download). The destructor waits.
class DownloadsRecordsPassBeside
{
public:
    using ReadLock = std::function<QtReadLock()>;

    DownloadsRecordsPassBeside() = default;
    DownloadsRecordsPassBeside(const DownloadsRecordsPassBeside&) = delete;
    DownloadsRecordsPassBeside& operator=(const DownloadsRecordsPassBeside&) = delete;
    ~DownloadsRecordsPassBeside();

    // Waits for the pass before, if any.
    void start(ReadLock readLock, std::function<void()> pass);
    void wait() const;

private:
    mutable std::mutex m_mutex;
    std::shared_future<void> m_done;
    // Of the last start: a wait that saw its pass end clears it.
    quint64 m_generation = 0;
    mutable std::atomic<bool> m_mayRun {false};
};
