#pragma once

#include "qt/db/downloads/abstractdownloadssqlrowreader.h"
#include "qt/db/downloads/sqlrowvalues.h"

#include <QSharedPointer>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class PortablePathsMapper;

// Makes the records of batches of copied rows on threads of its own, each
// with a decoder of its own, and gives the batches back in the order they
// were given. The statement's steps stay with the caller's thread and
// connection: no thread here touches SQLite.
class SqlDownloadRowBatchDecoders
{
public:
    struct Batch
    {
        explicit Batch(int columns) : rows(columns) {}
        SqlRowValues rows;
        std::vector<AbstractDownloadsSqlRowReader::LoadedRow> loaded;
    };

    SqlDownloadRowBatchDecoders(int threads, const QSharedPointer<const PortablePathsMapper>& mapper);
    ~SqlDownloadRowBatchDecoders();
    SqlDownloadRowBatchDecoders(const SqlDownloadRowBatchDecoders&) = delete;
    SqlDownloadRowBatchDecoders& operator=(const SqlDownloadRowBatchDecoders&) = delete;

    void give(std::unique_ptr<Batch> batch);
    // The oldest batch given, once its records are made; null when none is
    // given, or when `wait` is false and it is not made yet.
    std::unique_ptr<Batch> takeOldest(bool wait);
    // Given and not yet taken back.
    qsizetype given() const;

private:
    struct Entry
    {
        std::unique_ptr<Batch> batch;
        bool made = false;
    };

    void run(const QSharedPointer<const PortablePathsMapper>& mapper);

    mutable std::mutex m_mutex;
    std::condition_variable m_toMake;
    std::condition_variable m_made;
    // In the order given; the first m_claimed are being made or made.
    std::deque<Entry> m_entries;
    size_t m_claimed = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};
