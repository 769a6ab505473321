/*
 * Runs a queue of row batches through a set of worker threads while keeping the order in which
 * they were given. give() appends a batch, a worker claims the first unclaimed one and decodes it
 * without the lock, and takeOldest() hands back only the front. A batch finished early therefore
 * waits for those before it. The mutex guards the queue, the claim count and the stop flag.
 */
#include "qt/db/downloads/sqldownloadrowbatchdecoders.h"

#include "qt/db/downloads/sqldownloadrowdecoder.h"

SqlDownloadRowBatchDecoders::SqlDownloadRowBatchDecoders(int threads,
                                                         const QSharedPointer<const PortablePathsMapper>& mapper)
{
    m_threads.reserve(size_t(threads));
    // At least one thread is needed, or takeOldest(true) would wait without end on a given batch.
    // Each lambda holds its own pointer to the mapper.
    for (int i = 0; i < threads; ++i)
        m_threads.emplace_back([this, mapper] { run(mapper); });
}

SqlDownloadRowBatchDecoders::~SqlDownloadRowBatchDecoders()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex, so a worker that has just tested its condition cannot fall asleep
        // and miss the notification.
        m_stopping = true;
    }
    m_toMake.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void SqlDownloadRowBatchDecoders::give(std::unique_ptr<Batch> batch)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.push_back({std::move(batch), false});
    }
    m_toMake.notify_one();
}

std::unique_ptr<SqlDownloadRowBatchDecoders::Batch> SqlDownloadRowBatchDecoders::takeOldest(bool wait)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // An empty queue ends the wait too, as no worker would signal for it.
    if (wait)
        m_made.wait(lock, [this] { return m_entries.empty() || m_entries.front().made; });
    if (m_entries.empty() || !m_entries.front().made)
        return nullptr;
    std::unique_ptr<Batch> batch = std::move(m_entries.front().batch);
    m_entries.pop_front();
    // The front was made, hence claimed, and the indexes move down by one: with 3 entries and 2
    // claimed, 2 entries and 1 claimed remain.
    --m_claimed;
    return batch;
}

qsizetype SqlDownloadRowBatchDecoders::given() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return qsizetype(m_entries.size());
}

void SqlDownloadRowBatchDecoders::run(const QSharedPointer<const PortablePathsMapper>& mapper)
{
    // The decoder changes its remembered texts as it reads, without a lock, so it must not be
    // shared between threads.
    SqlDownloadRowDecoder decoder(mapper);
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
        m_toMake.wait(lock, [this] { return m_stopping || m_claimed < m_entries.size(); });
        // Stopping comes before remaining work: batches not yet claimed are dropped with the
        // queue.
        if (m_stopping)
            return;
        // Entries leave from the front only once made, and a deque's ends
        // move no other element: the reference holds while it is made.
        Entry& entry = m_entries[m_claimed++];
        Batch* batch = entry.batch.get();
        lock.unlock();
        const qsizetype count = batch->rows.count();
        batch->loaded.reserve(size_t(count));
        for (qsizetype i = 0; i < count; ++i)
            batch->loaded.push_back(decoder.read(batch->rows.row(i)));
        lock.lock();
        // Set under the lock after the last record, so whoever sees it also sees the full batch.
        entry.made = true;
        m_made.notify_all();
    }
}
