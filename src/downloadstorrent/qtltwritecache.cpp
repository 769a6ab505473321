/*
 * Gathers the blocks of a piece in memory between libtorrent and its plain-file disk back end, so
 * that a whole piece can be hashed and written at once. async_write() fills pieces, flush() queues
 * them, and the writer threads hash and write them and post the answers to the network thread.
 * Requests that read or change files flush what is cached for them and wait for the writers before
 * they reach the inner back end. The pieces, their index and the torrents belong to the network
 * thread; m_mutex guards the queue, the buffers and the counts shared with the writers.
 */
#include "qtltwritecache.h"

#include <boost/asio/post.hpp>
#include <cstring>
#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/file_storage.hpp>
#include <libtorrent/hasher.hpp>
#include <libtorrent/posix_disk_io.hpp>
#include <sys/mman.h>

namespace {

// The writes of one flushed piece end together: the first error, if any,
// goes to every block's handler, then to what waited on the piece.
struct QtLtFlushState
{
    std::vector<std::function<void(lt::storage_error const&)>> handlers;
    std::function<void(lt::storage_error const&)> then;
    lt::storage_error error;
    int left = 0;
};

// In the network thread; the handlers go there too, since what they hold
// (peers, torrents) must not end in the writer when it drops the state last.
void qtLtAnswer(QtLtFlushState& state)
{
    // Taken out of the state so that they end with this call, even while a writer still holds the
    // state.
    auto handlers = std::move(state.handlers);
    auto then = std::move(state.then);
    for (auto& h : handlers)
        h(state.error);
    if (then)
        then(state.error);
}

} // namespace

void QtLtWriteCache::BufferUnmap::operator()(char* p) const
{
    if (p)
        ::munmap(p, size);
}

// The threads start last, when the members they use exist. The queue limit is at most half the
// capacity: 32 MiB of 64 MiB.
QtLtWriteCache::QtLtWriteCache(lt::io_context& ios, lt::settings_interface const& settings,
                                         lt::counters& counters, std::int64_t capacity)
    : m_ios(ios), m_inner(lt::posix_disk_io_constructor(ios, settings, counters)), m_capacity(capacity),
      m_queueLimit(std::min<std::int64_t>(QueueLimit, capacity / 2))
{
    for (int i = 0; i < Writers; ++i)
        m_writers.emplace_back([this, i] { writerLoop(i); });
}

QtLtWriteCache::~QtLtWriteCache()
{
    stopWriter();
}

lt::disk_io_constructor_type QtLtWriteCache::constructor(std::int64_t capacity)
{
    return [capacity](lt::io_context& ios, lt::settings_interface const& settings, lt::counters& counters) {
        return std::unique_ptr<lt::disk_interface>(new QtLtWriteCache(ios, settings, counters, capacity));
    };
}

// The inner holder stays in m_torrents, and libtorrent gets a holder with the same index that
// points at this object, so its end calls remove_torrent() here.
lt::storage_holder QtLtWriteCache::new_torrent(lt::storage_params const& p, std::shared_ptr<void> const& torrent)
{
    waitIdle();
    lt::storage_holder inner = m_inner->new_torrent(p, torrent);
    const lt::storage_index_t index = inner;
    Torrent& t = m_torrents[static_cast<int>(index)];
    t.inner = std::move(inner);
    t.files = &p.files;
    // One set of descriptors for each writer, and one for the network thread's writes after the stop.
    t.direct = std::make_unique<QtLtDirectFiles>(p, Writers + 1);
    return lt::storage_holder(index, *this);
}

// Queued jobs hold a raw pointer to the torrent's direct files, so the writers must be done before
// the entry goes.
void QtLtWriteCache::remove_torrent(lt::storage_index_t storage)
{
    flushStorage(storage);
    waitIdle();
    // The inner holder's end removes the torrent from the plain-file back end.
    m_torrents.erase(static_cast<int>(storage));
}

// Copies the block into its piece and returns; the handler is called once the piece has been
// written. Blocking in the loop at the end is what holds the sender back, so the cached path
// returns false and does not use the observer.
bool QtLtWriteCache::async_write(lt::storage_index_t storage, lt::peer_request const& r, char const* buf,
                                      std::shared_ptr<lt::disk_observer> o,
                                      std::function<void(lt::storage_error const&)> handler, lt::disk_job_flags_t flags)
{
    const auto t = m_torrents.find(static_cast<int>(storage));
    const int pieceSize = t == m_torrents.end() ? 0 : t->second.files->piece_size(r.piece);
    const int block = r.start / lt::default_block_size;
    if (r.length <= 0 || r.start < 0 || r.start % lt::default_block_size != 0 || r.start + r.length > pieceSize ||
        r.length > lt::default_block_size) {
        // Blocks cached earlier must reach the disk first, or their later write would cover this
        // newer data.
        flushPiece(storage, r.piece);
        waitIdle();
        return m_inner->async_write(storage, r, buf, std::move(o), std::move(handler), flags);
    }
    const Key key{static_cast<int>(storage), static_cast<int>(r.piece)};
    auto found = m_index.find(key);
    if (found == m_index.end()) {
        Piece piece;
        piece.storage = storage;
        piece.index = r.piece;
        piece.data = takeBuffer(pieceSize);
        piece.size = pieceSize;
        // Rounded up for a short last block: 40000 bytes make 3 blocks, the last of 7232.
        piece.blocks.assign(std::size_t((pieceSize + lt::default_block_size - 1) / lt::default_block_size), false);
        m_pieces.push_back(std::move(piece));
        found = m_index.emplace(key, std::prev(m_pieces.end())).first;
    }
    Piece& piece = *found->second;
    std::memcpy(piece.data.get() + r.start, buf, std::size_t(r.length));
    // A block that comes twice replaces its bytes but counts once, so received can be compared
    // with size to tell a whole piece. Its handler is added each time, as each write needs an
    // answer.
    if (!piece.blocks[std::size_t(block)]) {
        piece.blocks[std::size_t(block)] = true;
        piece.received += r.length;
        m_cachedBytes += r.length;
    }
    piece.handlers.push_back(std::move(handler));
    // Past the bound the writer catches up first; only when it has nothing
    // left is the oldest piece handed over as far as it came.
    std::unique_lock lock(m_mutex);
    while (m_cachedBytes + m_handedBytes > m_capacity && !m_pieces.empty()) {
        if (m_handedBytes > 0) {
            m_progress.wait(lock);
            continue;
        }
        // flush() takes the mutex itself. The oldest piece may be the one just filled, so piece
        // must not be used from here on.
        lock.unlock();
        flush(m_pieces.begin());
        lock.lock();
    }
    return false;
}

// Hashes from memory when only the v1 hash is asked for and all blocks are here. After an early
// flush the piece in memory holds only the later blocks, so it is written out and the inner back
// end reads the whole piece from disk.
void QtLtWriteCache::async_hash(lt::storage_index_t storage, lt::piece_index_t piece, lt::span<lt::sha256_hash> v2,
                                     lt::disk_job_flags_t flags, HashHandler handler)
{
    const auto found = m_index.find(Key{static_cast<int>(storage), static_cast<int>(piece)});
    if (found != m_index.end() && v2.empty() && found->second->received == found->second->size) {
        flush(found->second, std::move(handler));
        return;
    }
    flushPiece(storage, piece);
    waitIdle();
    m_inner->async_hash(storage, piece, v2, flags, std::move(handler));
}

// Takes the piece out of the list, which ends the iterator, and queues it; with an empty hashed no
// hash is made. May block the network thread until the queue has room.
void QtLtWriteCache::flush(std::list<Piece>::iterator it, HashHandler hashed)
{
    Job job{std::move(*it), std::move(hashed)};
    job.direct = direct(job.piece.storage);
    m_index.erase(Key{static_cast<int>(job.piece.storage), static_cast<int>(job.piece.index)});
    m_pieces.erase(it);
    m_cachedBytes -= job.piece.received;
    std::unique_lock lock(m_mutex);
    if (m_writers.empty() || m_stopping) {
        // Stopped: what comes after the end is written here.
        lock.unlock();
        // The writers use descriptor sets 0 to Writers - 1; the one after them is for this thread.
        runJob(job, Writers);
        giveBack(std::move(job.piece.data), job.piece.size);
        return;
    }
    // A short queue: a piece written soon after it came is still in the
    // processor's cache; a long one made the writer read it back from memory.
    m_progress.wait(lock, [&] {
        // The first case lets in a piece larger than the limit: with 8 MiB allowed, a 16 MiB piece
        // waits for an empty queue and then goes in, where the sum alone would never allow it.
        return m_handedBytes == 0 || m_handedBytes + job.piece.received <= m_queueLimit;
    });
    m_handedBytes += job.piece.received;
    m_jobs.push_back(std::move(job));
    lock.unlock();
    m_wake.notify_one();
}

void QtLtWriteCache::writerLoop(int writer)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        // Stopping ends the loop only with an empty queue, so queued pieces are still written.
        if (m_jobs.empty())
            return;
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // Raised under the same lock as the pop, or waitIdle() could see an empty queue while this
        // job is still to run.
        ++m_busy;
        lock.unlock();
        runJob(job, writer);
        lock.lock();
        m_handedBytes -= job.piece.received;
        lock.unlock();
        giveBack(std::move(job.piece.data), job.piece.size);
        job = Job{};
        lock.lock();
        --m_busy;
        // Notified only now that the buffer has been given back, so a waiting takeBuffer() can
        // find it among the spares. flush(), async_write() and waitIdle() wait on the same
        // condition.
        m_progress.notify_all();
    }
}

// Hashes the whole buffer if asked to, then writes the blocks that came, and passes one result to
// all the piece's handlers. The hash makes sense only for a complete piece, which async_hash()
// checks before it passes a handler.
void QtLtWriteCache::runJob(Job& job, int writer)
{
    Piece& piece = job.piece;
    auto state = std::make_shared<QtLtFlushState>();
    state->handlers = std::move(piece.handlers);
    if (job.hashed) {
        lt::hasher hasher(piece.data.get(), piece.size);
        state->then = [index = piece.index, hash = hasher.final(),
                       hashed = std::move(job.hashed)](lt::storage_error const& error) { hashed(index, hash, error); };
    }
    // One write per run of blocks that came; a whole piece is one run.
    std::vector<std::pair<int, int>> runs;
    const int blocks = int(piece.blocks.size());
    // With 60000 bytes in 4 blocks and block 2 missing, the runs are 0 to 32768 and 49152 to
    // 60000; std::min cuts the latter at the piece's end.
    for (int b = 0; b < blocks;) {
        if (!piece.blocks[std::size_t(b)]) {
            ++b;
            continue;
        }
        const int first = b;
        while (b < blocks && piece.blocks[std::size_t(b)])
            ++b;
        const int start = first * lt::default_block_size;
        const int end = std::min(b * lt::default_block_size, piece.size);
        runs.emplace_back(start, end - start);
    }
    // A whole piece goes past the page cache where its files allow it, with
    // the writer's own descriptors: the writers' writes wait on the device together.
    if (job.direct && runs.size() == 1 && runs.front().second == piece.size &&
        job.direct->writePiece(writer, piece.index, piece.data.get(), piece.size, state->error)) {
        boost::asio::post(m_ios, [state] { qtLtAnswer(*state); });
        return;
    }
    std::lock_guard write(m_writeMutex);
    // Set before the first write, as answers can arrive in the network thread while the loop below
    // still runs.
    state->left = int(runs.size());
    // The plain-file back end posts each answer to the network thread.
    const auto done = [state](lt::storage_error const& error) {
        if (error && !state->error)
            state->error = error;
        if (--state->left <= 0)
            qtLtAnswer(*state);
    };
    if (runs.empty()) {
        boost::asio::post(m_ios, [state] { qtLtAnswer(*state); });
        return;
    }
    // The plain-file back end writes before it returns, so the buffer may go.
    for (const auto& [start, length] : runs) {
        lt::peer_request r;
        r.piece = piece.index;
        r.start = start;
        r.length = length;
        m_inner->async_write(piece.storage, r, piece.data.get() + start, {}, done);
    }
}

// Waits for jobs already queued; pieces still in m_pieces do not count, so callers that need those
// on disk flush first. The answers may still be on their way to the network thread.
void QtLtWriteCache::waitIdle()
{
    std::unique_lock lock(m_mutex);
    m_progress.wait(lock, [this] { return m_jobs.empty() && m_busy == 0; });
}

void QtLtWriteCache::stopWriter()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_writers.empty())
            return;
        m_stopping = true;
    }
    m_wake.notify_all();
    // They write what was handed over before they end.
    for (std::thread& writer : m_writers)
        writer.join();
    // The lock is not held while joining, since the writers need it to finish. An empty m_writers
    // makes flush() write in the calling thread from now on.
    std::lock_guard lock(m_mutex);
    m_writers.clear();
}

// Prefers a spare buffer of exactly this size, then drops spares of other sizes, then waits.
// m_bufferBytes counts buffers in use and spare, so reuse leaves it alone.
QtLtWriteCache::Buffer QtLtWriteCache::takeBuffer(int size)
{
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            for (auto it = m_spare.begin(); it != m_spare.end(); ++it)
                if (it->first == size) {
                    Buffer buffer = std::move(it->second);
                    m_spare.erase(it);
                    return buffer;
                }
            // Spare buffers of another piece size make room for this one.
            while (!m_spare.empty() && m_bufferBytes + size > m_capacity) {
                // With a bound of 64 MiB all used, a request for 16 MiB drops four spares of 4
                // MiB.
                m_bufferBytes -= m_spare.back().first;
                m_spare.pop_back();
            }
            // A full set waits for the writer to free one, unless it has none.
            if (m_bufferBytes + size <= m_capacity || m_handedBytes == 0)
                break;
            m_progress.wait(lock);
        }
        m_bufferBytes += size;
    }
    void* p = ::mmap(nullptr, std::size_t(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    return Buffer(static_cast<char*>(p), BufferUnmap{std::size_t(size)});
}

// The size must be the one takeBuffer() was given, since the count and later reuse go by it.
void QtLtWriteCache::giveBack(Buffer buffer, int size)
{
    std::lock_guard lock(m_mutex);
    if (!buffer)
        return;
    // Every buffer, in use or spare, counts against the bound: a freed one
    // is kept unless the bound is passed, so the pieces reuse a fixed set.
    if (m_bufferBytes <= m_capacity) {
        m_spare.emplace_back(size, std::move(buffer));
        return;
    }
    m_bufferBytes -= size;
}

void QtLtWriteCache::flushPiece(lt::storage_index_t storage, lt::piece_index_t piece)
{
    const auto found = m_index.find(Key{static_cast<int>(storage), static_cast<int>(piece)});
    if (found != m_index.end())
        flush(found->second);
}

void QtLtWriteCache::flushStorage(lt::storage_index_t storage)
{
    for (auto it = m_pieces.begin(); it != m_pieces.end();) {
        // flush() erases the current element, so the next one is taken first.
        const auto next = std::next(it);
        if (it->storage == storage)
            flush(it);
        it = next;
    }
}

QtLtDirectFiles* QtLtWriteCache::direct(lt::storage_index_t storage) const
{
    const auto t = m_torrents.find(static_cast<int>(storage));
    return t == m_torrents.end() ? nullptr : t->second.direct.get();
}

void QtLtWriteCache::closeDirect(lt::storage_index_t storage)
{
    if (QtLtDirectFiles* d = direct(storage))
        d->closeFiles();
}

void QtLtWriteCache::flushAll()
{
    while (!m_pieces.empty())
        flush(m_pieces.begin());
}

void QtLtWriteCache::async_read(lt::storage_index_t storage, lt::peer_request const& r,
                                     std::function<void(lt::disk_buffer_holder, lt::storage_error const&)> handler,
                                     lt::disk_job_flags_t flags)
{
    // The inner back end knows nothing of cached blocks and would read old bytes from the file.
    flushPiece(storage, r.piece);
    waitIdle();
    m_inner->async_read(storage, r, std::move(handler), flags);
}

void QtLtWriteCache::async_hash2(
    lt::storage_index_t storage, lt::piece_index_t piece, int offset, lt::disk_job_flags_t flags,
    std::function<void(lt::piece_index_t, lt::sha256_hash const&, lt::storage_error const&)> handler)
{
    flushPiece(storage, piece);
    waitIdle();
    m_inner->async_hash2(storage, piece, offset, flags, std::move(handler));
}

void QtLtWriteCache::async_move_storage(
    lt::storage_index_t storage, std::string p, lt::move_flags_t flags,
    std::function<void(lt::status_t, std::string const&, lt::storage_error const&)> handler)
{
    flushStorage(storage);
    waitIdle();
    // The direct files were set up with the parameters given to new_torrent(), whose folder no
    // longer holds after the move.
    if (QtLtDirectFiles* d = direct(storage))
        d->disable();
    m_inner->async_move_storage(storage, std::move(p), flags, std::move(handler));
}

void QtLtWriteCache::async_release_files(lt::storage_index_t storage, std::function<void()> handler)
{
    // The order matters: writers use the descriptors, so they must be idle before these are
    // closed.
    flushStorage(storage);
    waitIdle();
    closeDirect(storage);
    m_inner->async_release_files(storage, std::move(handler));
}

void QtLtWriteCache::async_check_files(lt::storage_index_t storage, lt::add_torrent_params const* resume_data,
                                            lt::aux::vector<std::string, lt::file_index_t> links,
                                            std::function<void(lt::status_t, lt::storage_error const&)> handler)
{
    flushStorage(storage);
    waitIdle();
    closeDirect(storage);
    m_inner->async_check_files(storage, resume_data, std::move(links), std::move(handler));
}

void QtLtWriteCache::async_stop_torrent(lt::storage_index_t storage, std::function<void()> handler)
{
    flushStorage(storage);
    waitIdle();
    closeDirect(storage);
    m_inner->async_stop_torrent(storage, std::move(handler));
}

void QtLtWriteCache::async_rename_file(
    lt::storage_index_t storage, lt::file_index_t index, std::string name,
    std::function<void(std::string const&, lt::file_index_t, lt::storage_error const&)> handler)
{
    flushStorage(storage);
    waitIdle();
    if (QtLtDirectFiles* d = direct(storage))
        d->disable();
    m_inner->async_rename_file(storage, index, std::move(name), std::move(handler));
}

void QtLtWriteCache::async_delete_files(lt::storage_index_t storage, lt::remove_flags_t options,
                                             std::function<void(lt::storage_error const&)> handler)
{
    // A write still under way could otherwise reach the files after they were deleted.
    flushStorage(storage);
    waitIdle();
    closeDirect(storage);
    m_inner->async_delete_files(storage, options, std::move(handler));
}

void QtLtWriteCache::async_set_file_priority(
    lt::storage_index_t storage, lt::aux::vector<lt::download_priority_t, lt::file_index_t> prio,
    std::function<void(lt::storage_error const&, lt::aux::vector<lt::download_priority_t, lt::file_index_t>)>
        handler)
{
    flushStorage(storage);
    waitIdle();
    // Must come before the call below, which moves prio away.
    if (QtLtDirectFiles* d = direct(storage))
        d->setPriorities(prio);
    m_inner->async_set_file_priority(storage, std::move(prio), std::move(handler));
}

void QtLtWriteCache::async_clear_piece(lt::storage_index_t storage, lt::piece_index_t index,
                                            std::function<void(lt::piece_index_t)> handler)
{
    // Cached blocks go out first, so blocks that come after the clear start a new piece.
    flushPiece(storage, index);
    waitIdle();
    m_inner->async_clear_piece(storage, index, std::move(handler));
}

void QtLtWriteCache::update_stats_counters(lt::counters& c) const
{
    m_inner->update_stats_counters(c);
}

std::vector<lt::open_file_state> QtLtWriteCache::get_status(lt::storage_index_t storage) const
{
    return m_inner->get_status(storage);
}

// The order is needed: the writers drain the queue before they are joined, the descriptors close
// once no writer runs, and the inner back end, which the writers use, ends last. Pieces flushed
// later are written by flush() itself.
void QtLtWriteCache::abort(bool wait)
{
    flushAll();
    stopWriter();
    for (auto& [index, t] : m_torrents)
        t.direct->closeFiles();
    m_inner->abort(wait);
}

void QtLtWriteCache::submit_jobs()
{
    m_inner->submit_jobs();
}

void QtLtWriteCache::settings_updated()
{
    // The writers call the inner back end, so its settings change only while they are idle.
    waitIdle();
    m_inner->settings_updated();
}
