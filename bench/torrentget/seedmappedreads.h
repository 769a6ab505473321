#pragma once

#include <libtorrent/disk_buffer_holder.hpp>
#include <libtorrent/disk_interface.hpp>
#include <libtorrent/io_context.hpp>
#include <libtorrent/session_params.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace lt = libtorrent;

// The seeder's disk back end. libtorrent's own copied every 16 KiB block read
// out of a mapped file in a disk thread and woke the network thread for it:
// at 10 GiB the seeder was the bound on its processor, half of it that thread.
// Here a single-file torrent's reads are answered in the network thread with
// pointers into the file, mapped once, and into one block of zeros where the
// file has a hole, so a sparse seed costs no page at all. The send copies from
// there as it would from any buffer. Everything else goes to the plain-file
// back end, which has no threads of its own.
class SeedMappedReads : public lt::disk_interface, public lt::buffer_allocator_interface
{
public:
    SeedMappedReads(lt::io_context& ios, lt::settings_interface const& settings, lt::counters& counters);
    ~SeedMappedReads() override;

    static lt::disk_io_constructor_type constructor();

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

    // The buffers handed out are the mapping's and the zeros': nothing to free.
    void free_disk_buffer(char*) override {}

private:
    struct Mapping
    {
        char* data = nullptr;
        std::int64_t size = 0;
        int pieceLength = 0;
        // [begin, end) ranges that hold data, in order; the rest reads as zeros.
        std::vector<std::pair<std::int64_t, std::int64_t>> extents;
        bool inHole(std::int64_t offset, int length) const;
    };
    struct Torrent
    {
        lt::storage_holder inner;
        // Kept until the back end ends: a peer may still be sending from it.
        std::shared_ptr<Mapping> mapping;
    };

    static std::shared_ptr<Mapping> map(lt::storage_params const& p);

    lt::io_context& m_ios;
    std::unique_ptr<lt::disk_interface> m_inner;
    std::vector<char> m_zeros;
    std::map<int, Torrent> m_torrents;
    std::vector<std::shared_ptr<Mapping>> m_mappings;
};
