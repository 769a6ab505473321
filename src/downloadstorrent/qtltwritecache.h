#pragma once

#include <libtorrent/disk_interface.hpp>
#include <libtorrent/io_context.hpp>
#include <libtorrent/session_params.hpp>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <vector>

namespace libtorrent {
struct settings_interface;
struct counters;
}
namespace lt = libtorrent;

// The session's disk back end: received blocks wait in memory until their
// piece is whole, which is then hashed from memory and written in one call
// to libtorrent's plain-file back end. Mapping the files instead kept every
// written page resident, and writing block by block cost a system call, a
// file open and a thread hand-over per 16 KiB. At most `capacity` bytes wait
// or lie spare; past it the oldest piece is written as far as it came.
class QtLtWriteCache : public lt::disk_interface
{
public:
    static constexpr std::int64_t DefaultCapacity = 32 << 20;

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
    struct Piece
    {
        lt::storage_index_t storage;
        lt::piece_index_t index;
        std::unique_ptr<char[]> data;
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
    };

    // Writes what came of the piece and answers its waiting writes.
    void flush(std::list<Piece>::iterator it, std::function<void(lt::storage_error const&)> then = {});
    void flushPiece(lt::storage_index_t storage, lt::piece_index_t piece);
    void flushStorage(lt::storage_index_t storage);
    void flushAll();

    // Buffers of flushed pieces, kept for the next ones (uninitialised, unmapped once).
    std::unique_ptr<char[]> takeBuffer(int size);
    void giveBack(std::unique_ptr<char[]> buffer, int size);

    lt::io_context& m_ios;
    std::vector<std::pair<int, std::unique_ptr<char[]>>> m_spare;
    std::unique_ptr<lt::disk_interface> m_inner;
    std::int64_t m_capacity;
    std::int64_t m_cachedBytes = 0;
    // Oldest first.
    std::list<Piece> m_pieces;
    std::map<Key, std::list<Piece>::iterator> m_index;
    std::map<int, Torrent> m_torrents;
};
