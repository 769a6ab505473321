/*
 * Answers block reads from a read-only mapping of a torrent's file and forwards the remaining
 * storage work to an inner posix back end. new_torrent registers the storage with the inner back
 * end, reuses its index and tries to map the file; async_read looks the mapping up by that index
 * and falls back to the inner back end when there is none. Buffers handed out are bare pointers
 * into the mapping or the zero block, so both must outlive every send. For that reason mappings
 * are released in the destructor, not when a torrent is removed.
 */
#include "seedmappedreads.h"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <fcntl.h>
#include <libtorrent/file_storage.hpp>
#include <libtorrent/posix_disk_io.hpp>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

SeedMappedReads::SeedMappedReads(lt::io_context& ios, lt::settings_interface const& settings, lt::counters& counters)
    : m_ios(ios), m_inner(lt::posix_disk_io_constructor(ios, settings, counters)),
      m_zeros(std::size_t(lt::default_block_size), '\0')
{
}

SeedMappedReads::~SeedMappedReads()
{
    // Destroying the entries releases their inner storage holders, which call back into m_inner,
    // so it must still exist here.
    m_torrents.clear();
    // Mapping has no destructor that unmaps. This list holds each mapping once, so each is
    // unmapped once, and no buffer may point into one any more.
    for (const auto& mapping : m_mappings)
        ::munmap(mapping->data, std::size_t(mapping->size));
}

lt::disk_io_constructor_type SeedMappedReads::constructor()
{
    return [](lt::io_context& ios, lt::settings_interface const& settings, lt::counters& counters) {
        return std::unique_ptr<lt::disk_interface>(new SeedMappedReads(ios, settings, counters));
    };
}

// True when the whole read lies in a hole. With extents [0, 4096) and [65536, 81920), a read of
// 16384 at 16384 ends at 32768, before 65536, so it does. The same read at 57344 ends at 73728 and
// does not. The search relies on the extents being sorted and disjoint.
bool SeedMappedReads::Mapping::inHole(std::int64_t offset, int length) const
{
    // The first data range that ends past the offset must start past the read.
    const auto it = std::upper_bound(extents.begin(), extents.end(), offset,
                                     [](std::int64_t o, const auto& extent) { return o < extent.second; });
    return it == extents.end() || it->first >= offset + length;
}

// Returns null for whatever cannot be mapped, which sends that torrent's reads to the inner back
// end. The extents are a snapshot taken here, so the file must not change while it is served.
std::shared_ptr<SeedMappedReads::Mapping> SeedMappedReads::map(lt::storage_params const& p)
{
    // With a single real file, an offset in the torrent is also the offset in the file; async_read
    // depends on that.
    if (p.files.num_files() != 1 || p.files.pad_file_at(lt::file_index_t{0}))
        return {};
    // mapped_files is set when files were renamed, so the path on disk comes from it.
    const lt::file_storage& files = p.mapped_files ? *p.mapped_files : p.files;
    const int fd = ::open(files.file_path(lt::file_index_t{0}, p.path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st {};
    auto mapping = std::make_shared<Mapping>();
    // A shorter file would fault on access past its end, and mmap refuses a length of zero.
    if (::fstat(fd, &st) == 0 && st.st_size == p.files.total_size() && st.st_size > 0) {
        void* data = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
        if (data != MAP_FAILED) {
            mapping->data = static_cast<char*>(data);
            mapping->size = st.st_size;
            mapping->pieceLength = p.files.piece_length();
        }
    }
    // Walks from data to hole and on. In a 1 MiB file with data in its last 64 KiB, the first seek
    // gives 983040 and the second 1048576, the end of the file, which counts as a hole. That makes
    // one extent and ends the loop.
    for (off_t at = 0; mapping->data && at < st.st_size;) {
        const off_t begin = ::lseek(fd, at, SEEK_DATA);
        if (begin < 0)
            break;
        off_t end = ::lseek(fd, begin, SEEK_HOLE);
        // Without a known hole the rest counts as data, so it is read from the file and never
        // replaced by zeros.
        if (end < 0)
            end = st.st_size;
        mapping->extents.emplace_back(begin, end);
        // Data the seeder sends is paged in now, not fault by fault in the network thread.
        ::madvise(mapping->data + begin, std::size_t(end - begin), MADV_POPULATE_READ);
        at = end;
    }
    ::close(fd);
    // The mapping stays valid after its descriptor is closed.
    return mapping->data ? mapping : nullptr;
}

lt::storage_holder SeedMappedReads::new_torrent(lt::storage_params const& p, std::shared_ptr<void> const& torrent)
{
    lt::storage_holder inner = m_inner->new_torrent(p, torrent);
    // Taken before the holder is moved from. The same index serves both back ends, so forwarded
    // calls need no translation.
    const lt::storage_index_t index = inner;
    Torrent& t = m_torrents[static_cast<int>(index)];
    t.inner = std::move(inner);
    t.mapping = map(p);
    if (t.mapping)
        m_mappings.push_back(t.mapping);
    // Bound to this object, so that its release arrives at remove_torrent here, which in turn
    // drops the inner holder.
    return lt::storage_holder(index, *this);
}

// Erasing the entry releases the inner storage. The mapping lives on in m_mappings for buffers
// still being sent.
void SeedMappedReads::remove_torrent(lt::storage_index_t storage)
{
    m_torrents.erase(static_cast<int>(storage));
}

void SeedMappedReads::async_read(lt::storage_index_t storage, lt::peer_request const& r,
                                 std::function<void(lt::disk_buffer_holder, lt::storage_error const&)> handler,
                                 lt::disk_job_flags_t flags)
{
    const auto t = m_torrents.find(static_cast<int>(storage));
    const Mapping* m = t == m_torrents.end() ? nullptr : t->second.mapping.get();
    // Widened before multiplying: with 1 MiB pieces, piece 4096 starts at 4 GiB, beyond a 32-bit
    // int. Piece 3 with start 32768 gives 3178496.
    const std::int64_t offset = m ? std::int64_t(static_cast<int>(r.piece)) * m->pieceLength + r.start : -1;
    if (!m || r.start < 0 || r.length <= 0 || offset < 0 || offset + r.length > m->size) {
        m_inner->async_read(storage, r, std::move(handler), flags);
        return;
    }
    // A read longer than the zero block, or one partly in a hole, comes from the mapping, where
    // holes read as zeros as well.
    char* data = r.length <= int(m_zeros.size()) && m->inHole(offset, r.length) ? m_zeros.data() : m->data + offset;
    // Answered later, as a disk thread would: the caller is in the middle of a request.
    boost::asio::post(m_ios, [this, data, length = r.length, handler = std::move(handler)] {
        // The holder names this object as its allocator, so releasing it calls the empty
        // free_disk_buffer. The memory may be mapped read-only and must not be written through.
        handler(lt::disk_buffer_holder(*this, data, length), lt::storage_error());
    });
}

bool SeedMappedReads::async_write(lt::storage_index_t storage, lt::peer_request const& r, char const* buf,
                                  std::shared_ptr<lt::disk_observer> o,
                                  std::function<void(lt::storage_error const&)> handler, lt::disk_job_flags_t flags)
{
    return m_inner->async_write(storage, r, buf, std::move(o), std::move(handler), flags);
}

void SeedMappedReads::async_hash(
    lt::storage_index_t storage, lt::piece_index_t piece, lt::span<lt::sha256_hash> v2, lt::disk_job_flags_t flags,
    std::function<void(lt::piece_index_t, lt::sha1_hash const&, lt::storage_error const&)> handler)
{
    m_inner->async_hash(storage, piece, v2, flags, std::move(handler));
}

void SeedMappedReads::async_hash2(
    lt::storage_index_t storage, lt::piece_index_t piece, int offset, lt::disk_job_flags_t flags,
    std::function<void(lt::piece_index_t, lt::sha256_hash const&, lt::storage_error const&)> handler)
{
    m_inner->async_hash2(storage, piece, offset, flags, std::move(handler));
}

// The mapping is not renewed: it refers to the file that was opened, not to its path, so mapped
// reads go on from there after a move or a rename.
void SeedMappedReads::async_move_storage(
    lt::storage_index_t storage, std::string p, lt::move_flags_t flags,
    std::function<void(lt::status_t, std::string const&, lt::storage_error const&)> handler)
{
    m_inner->async_move_storage(storage, std::move(p), flags, std::move(handler));
}

// Concerns the inner back end's files; the mapping stays in place.
void SeedMappedReads::async_release_files(lt::storage_index_t storage, std::function<void()> handler)
{
    m_inner->async_release_files(storage, std::move(handler));
}

void SeedMappedReads::async_check_files(lt::storage_index_t storage, lt::add_torrent_params const* resume_data,
                                        lt::aux::vector<std::string, lt::file_index_t> links,
                                        std::function<void(lt::status_t, lt::storage_error const&)> handler)
{
    m_inner->async_check_files(storage, resume_data, std::move(links), std::move(handler));
}

void SeedMappedReads::async_stop_torrent(lt::storage_index_t storage, std::function<void()> handler)
{
    m_inner->async_stop_torrent(storage, std::move(handler));
}

void SeedMappedReads::async_rename_file(
    lt::storage_index_t storage, lt::file_index_t index, std::string name,
    std::function<void(std::string const&, lt::file_index_t, lt::storage_error const&)> handler)
{
    m_inner->async_rename_file(storage, index, std::move(name), std::move(handler));
}

void SeedMappedReads::async_delete_files(lt::storage_index_t storage, lt::remove_flags_t options,
                                         std::function<void(lt::storage_error const&)> handler)
{
    m_inner->async_delete_files(storage, options, std::move(handler));
}

void SeedMappedReads::async_set_file_priority(
    lt::storage_index_t storage, lt::aux::vector<lt::download_priority_t, lt::file_index_t> prio,
    std::function<void(lt::storage_error const&, lt::aux::vector<lt::download_priority_t, lt::file_index_t>)>
        handler)
{
    m_inner->async_set_file_priority(storage, std::move(prio), std::move(handler));
}

void SeedMappedReads::async_clear_piece(lt::storage_index_t storage, lt::piece_index_t index,
                                        std::function<void(lt::piece_index_t)> handler)
{
    m_inner->async_clear_piece(storage, index, std::move(handler));
}

// Reads answered from the mapping update no counters, so they do not show up here.
void SeedMappedReads::update_stats_counters(lt::counters& c) const
{
    m_inner->update_stats_counters(c);
}

std::vector<lt::open_file_state> SeedMappedReads::get_status(lt::storage_index_t storage) const
{
    return m_inner->get_status(storage);
}

// Does not cancel answers already posted to m_ios. They capture this object, which must still
// exist when they run.
void SeedMappedReads::abort(bool wait)
{
    m_inner->abort(wait);
}

// Mapped reads do not wait for this call, as async_read posts their answers itself.
void SeedMappedReads::submit_jobs()
{
    m_inner->submit_jobs();
}

void SeedMappedReads::settings_updated()
{
    m_inner->settings_updated();
}
