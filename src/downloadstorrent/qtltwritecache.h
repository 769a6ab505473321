#pragma once

#include <libtorrent/disk_interface.hpp>
#include <libtorrent/io_context.hpp>
#include <libtorrent/session_params.hpp>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "qtltdirectfiles.h"

namespace libtorrent {
struct settings_interface;
struct counters;
}
namespace lt = libtorrent;

// The session's disk back end: received blocks wait in memory until their
// piece is whole, which is then hashed from memory and written in one call
// to libtorrent's plain-file back end. Mapping the files instead kept every
// written page resident, and writing block by block cost a system call, a
// file open and a thread hand-over per 16 KiB. Whole pieces are hashed and
// written in threads of their own (in the network thread they held the
// transfer back), at most `QueueLimit` bytes of them at once. At most
// `capacity` bytes wait, are being written or lie spare; past it the network
// thread waits for the writer, then hands over the oldest piece as far as it
// came. The plain-file back end is not thread-safe: the writers take turns
// in it, and the network thread calls it only while they are idle. Whole
// pieces go into the files past the page cache where the file system allows
// it (`QtLtDirectFiles`), each writer with descriptors of its own.
class QtLtWriteCache : public lt::disk_interface
{
public:
    static constexpr std::int64_t DefaultCapacity = 32 << 20;
    // At most this much is handed to the writer at once.
    static constexpr std::int64_t QueueLimit = 4 << 20;
    // A direct write returns only once the device has it: while one writer
    // hashes, the others' writes wait on the device together (one at a time
    // they bound a 10 GiB torrent; the device takes a few at once faster).
    static constexpr int Writers = 3;

    QtLtWriteCache(lt::io_context& ios, lt::settings_interface const& settings, lt::counters& counters,
                        std::int64_t capacity = DefaultCapacity);
    ~QtLtWriteCache() override;

    static lt::disk_io_constructor_type constructor(std::int64_t capacity = DefaultCapacity);
    std::int64_t cachedBytes() const { return m_cachedBytes; }

    lt::storage_holder new_torrent(lt::storage_params const& p, std::shared_ptr<void> const& torrent) override;
    void remove_torrent(lt::storage_index_t storage) override;
    void async_read(lt::storage_index_t storage, lt::peer_request const& r,
                    std::function<void(lt::disk_buffer_holder, lt::storage_error const&)> handler,
                    lt::disk_job_flags_t flags) override;
    bool async_write(lt::storage_index_t storage, lt::peer_request const& r, char const* buf,
                     std::shared_ptr<lt::disk_observer> o, std::function<void(lt::storage_error const&)> handler,
                     lt::disk_job_flags_t flags) override;
    void async_hash(lt::storage_index_t storage, lt::piece_index_t piece, lt::span<lt::sha256_hash> v2,
                    lt::disk_job_flags_t flags,
                    std::function<void(lt::piece_index_t, lt::sha1_hash const&, lt::storage_error const&)> handler)
        override;
    void async_hash2(lt::storage_index_t storage, lt::piece_index_t piece, int offset, lt::disk_job_flags_t flags,
                     std::function<void(lt::piece_index_t, lt::sha256_hash const&, lt::storage_error const&)> handler)
        override;
    void async_move_storage(lt::storage_index_t storage, std::string p, lt::move_flags_t flags,
                            std::function<void(lt::status_t, std::string const&, lt::storage_error const&)> handler)
        override;
    void async_release_files(lt::storage_index_t storage, std::function<void()> handler) override;
    void async_check_files(lt::storage_index_t storage, lt::add_torrent_params const* resume_data,
                           lt::aux::vector<std::string, lt::file_index_t> links,
                           std::function<void(lt::status_t, lt::storage_error const&)> handler) override;
    void async_stop_torrent(lt::storage_index_t storage, std::function<void()> handler) override;
    void async_rename_file(lt::storage_index_t storage, lt::file_index_t index, std::string name,
                           std::function<void(std::string const&, lt::file_index_t, lt::storage_error const&)> handler)
        override;
    void async_delete_files(lt::storage_index_t storage, lt::remove_flags_t options,
                            std::function<void(lt::storage_error const&)> handler) override;
    void async_set_file_priority(
        lt::storage_index_t storage, lt::aux::vector<lt::download_priority_t, lt::file_index_t> prio,
        std::function<void(lt::storage_error const&, lt::aux::vector<lt::download_priority_t, lt::file_index_t>)>
            handler) override;
    void async_clear_piece(lt::storage_index_t storage, lt::piece_index_t index,
                           std::function<void(lt::piece_index_t)> handler) override;
    void update_stats_counters(lt::counters& c) const override;
    std::vector<lt::open_file_state> get_status(lt::storage_index_t storage) const override;
    void abort(bool wait) override;
    void submit_jobs() override;
    void settings_updated() override;

private:
    using WriteHandler = std::function<void(lt::storage_error const&)>;
    using HashHandler = std::function<void(lt::piece_index_t, lt::sha1_hash const&, lt::storage_error const&)>;
    // Mapped on its own, so that a freed buffer leaves the process at once.
    struct BufferUnmap
    {
        std::size_t size;
        void operator()(char* p) const;
    };
    using Buffer = std::unique_ptr<char, BufferUnmap>;
    struct Piece
    {
        lt::storage_index_t storage;
        lt::piece_index_t index;
        Buffer data;
        int size = 0;
        std::vector<bool> blocks;
        int received = 0;
        std::vector<WriteHandler> handlers;
    };
    using Key = std::pair<int, int>;
    struct Torrent
    {
        lt::storage_holder inner;
        lt::file_storage const* files = nullptr;
        // The writer's while it runs, like the plain-file back end.
        std::unique_ptr<QtLtDirectFiles> direct;
    };

    // A piece handed to the writer: hashed first when asked, then written.
    struct Job
    {
        Piece piece;
        HashHandler hashed;
        QtLtDirectFiles* direct = nullptr;
    };

    // Hands what came of the piece to the writer, which answers its waiting writes.
    void flush(std::list<Piece>::iterator it, HashHandler hashed = {});
    void flushPiece(lt::storage_index_t storage, lt::piece_index_t piece);
    void flushStorage(lt::storage_index_t storage);
    void flushAll();
    // Once the writer is idle: their descriptors go, to be opened again at the next piece.
    void closeDirect(lt::storage_index_t storage);
    QtLtDirectFiles* direct(lt::storage_index_t storage) const;
    // Until the writer has nothing left; then the plain-file back end is the network thread's.
    void waitIdle();
    void writerLoop(int writer);
    // `writer` picks the direct descriptors: 0 to Writers - 1 for the writers, Writers for the network thread.
    void runJob(Job& job, int writer);
    void stopWriter();

    // Buffers of flushed pieces, kept for the next ones (uninitialised).
    Buffer takeBuffer(int size);
    void giveBack(Buffer buffer, int size);

    lt::io_context& m_ios;
    std::unique_ptr<lt::disk_interface> m_inner;
    std::int64_t m_capacity;
    std::int64_t m_queueLimit;
    // Blocks waiting in pieces not yet handed over; the network thread's own.
    std::int64_t m_cachedBytes = 0;

    // Shared with the writer, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_progress;
    std::deque<Job> m_jobs;
    std::vector<std::pair<int, Buffer>> m_spare;
    std::int64_t m_handedBytes = 0;
    // Bytes of every mapped buffer: waiting, handed over or spare.
    std::int64_t m_bufferBytes = 0;
    int m_busy = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_writers;
    // The plain-file back end, one writer at a time.
    std::mutex m_writeMutex;

    // Oldest first.
    std::list<Piece> m_pieces;
    std::map<Key, std::list<Piece>::iterator> m_index;
    std::map<int, Torrent> m_torrents;
};
