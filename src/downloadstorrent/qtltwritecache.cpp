#include "qtltwritecache.h"

#include <boost/asio/post.hpp>
#include <cstring>
#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/file_storage.hpp>
#include <libtorrent/hasher.hpp>
#include <libtorrent/posix_disk_io.hpp>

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

} // namespace

QtLtWriteCache::QtLtWriteCache(lt::io_context& ios, lt::settings_interface const& settings,
                                         lt::counters& counters, std::int64_t capacity)
    : m_ios(ios), m_inner(lt::posix_disk_io_constructor(ios, settings, counters)), m_capacity(capacity)
{
}

QtLtWriteCache::~QtLtWriteCache() = default;

lt::disk_io_constructor_type QtLtWriteCache::constructor(std::int64_t capacity)
{
    return [capacity](lt::io_context& ios, lt::settings_interface const& settings, lt::counters& counters) {
        return std::unique_ptr<lt::disk_interface>(new QtLtWriteCache(ios, settings, counters, capacity));
    };
}

lt::storage_holder QtLtWriteCache::new_torrent(lt::storage_params const& p, std::shared_ptr<void> const& torrent)
{
    lt::storage_holder inner = m_inner->new_torrent(p, torrent);
    const lt::storage_index_t index = inner;
    Torrent& t = m_torrents[static_cast<int>(index)];
    t.inner = std::move(inner);
    t.files = &p.files;
    return lt::storage_holder(index, *this);
}

void QtLtWriteCache::remove_torrent(lt::storage_index_t storage)
{
    flushStorage(storage);
    // The inner holder's end removes the torrent from the plain-file back end.
    m_torrents.erase(static_cast<int>(storage));
}

bool QtLtWriteCache::async_write(lt::storage_index_t storage, lt::peer_request const& r, char const* buf,
                                      std::shared_ptr<lt::disk_observer> o,
                                      std::function<void(lt::storage_error const&)> handler, lt::disk_job_flags_t flags)
{
    const auto t = m_torrents.find(static_cast<int>(storage));
    const int pieceSize = t == m_torrents.end() ? 0 : t->second.files->piece_size(r.piece);
    const int block = r.start / lt::default_block_size;
    if (r.length <= 0 || r.start < 0 || r.start % lt::default_block_size != 0 || r.start + r.length > pieceSize ||
        r.length > lt::default_block_size) {
        flushPiece(storage, r.piece);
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
        piece.blocks.assign(std::size_t((pieceSize + lt::default_block_size - 1) / lt::default_block_size), false);
        m_pieces.push_back(std::move(piece));
        found = m_index.emplace(key, std::prev(m_pieces.end())).first;
    }
    Piece& piece = *found->second;
    std::memcpy(piece.data.get() + r.start, buf, std::size_t(r.length));
    if (!piece.blocks[std::size_t(block)]) {
        piece.blocks[std::size_t(block)] = true;
        piece.received += r.length;
        m_cachedBytes += r.length;
    }
    piece.handlers.push_back(std::move(handler));
    while (m_cachedBytes > m_capacity && !m_pieces.empty())
        flush(m_pieces.begin());
    return false;
}

void QtLtWriteCache::async_hash(
    lt::storage_index_t storage, lt::piece_index_t piece, lt::span<lt::sha256_hash> v2, lt::disk_job_flags_t flags,
    std::function<void(lt::piece_index_t, lt::sha1_hash const&, lt::storage_error const&)> handler)
{
    const auto found = m_index.find(Key{static_cast<int>(storage), static_cast<int>(piece)});
    if (found != m_index.end() && v2.empty() && found->second->received == found->second->size) {
        lt::hasher hasher(found->second->data.get(), found->second->size);
        const lt::sha1_hash hash = hasher.final();
        flush(found->second, [piece, hash, handler = std::move(handler)](lt::storage_error const& error) {
            handler(piece, hash, error);
        });
        return;
    }
    flushPiece(storage, piece);
    m_inner->async_hash(storage, piece, v2, flags, std::move(handler));
}

void QtLtWriteCache::flush(std::list<Piece>::iterator it, std::function<void(lt::storage_error const&)> then)
{
    Piece piece = std::move(*it);
    m_index.erase(Key{static_cast<int>(piece.storage), static_cast<int>(piece.index)});
    m_pieces.erase(it);
    m_cachedBytes -= piece.received;

    auto state = std::make_shared<QtLtFlushState>();
    state->handlers = std::move(piece.handlers);
    state->then = std::move(then);
    // One write per run of blocks that came; a whole piece is one run.
    std::vector<std::pair<int, int>> runs;
    const int blocks = int(piece.blocks.size());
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
    state->left = int(runs.size());
    const auto done = [state](lt::storage_error const& error) {
        if (error && !state->error)
            state->error = error;
        if (--state->left > 0)
            return;
        for (auto& h : state->handlers)
            h(state->error);
        if (state->then)
            state->then(state->error);
    };
    if (runs.empty()) {
        boost::asio::post(m_ios, [state] {
            for (auto& h : state->handlers)
                h(state->error);
            if (state->then)
                state->then(state->error);
        });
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
    giveBack(std::move(piece.data), piece.size);
}

std::unique_ptr<char[]> QtLtWriteCache::takeBuffer(int size)
{
    for (auto it = m_spare.begin(); it != m_spare.end(); ++it)
        if (it->first == size) {
            std::unique_ptr<char[]> buffer = std::move(it->second);
            m_spare.erase(it);
            return buffer;
        }
    return std::unique_ptr<char[]>(new char[std::size_t(size)]);
}

void QtLtWriteCache::giveBack(std::unique_ptr<char[]> buffer, int size)
{
    std::int64_t kept = 0;
    for (const auto& spare : m_spare)
        kept += spare.first;
    // Waiting and spare bytes together stay within the bound.
    if (buffer && m_cachedBytes + kept + size <= m_capacity)
        m_spare.emplace_back(size, std::move(buffer));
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
        const auto next = std::next(it);
        if (it->storage == storage)
            flush(it);
        it = next;
    }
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
    flushPiece(storage, r.piece);
    m_inner->async_read(storage, r, std::move(handler), flags);
}

void QtLtWriteCache::async_hash2(
    lt::storage_index_t storage, lt::piece_index_t piece, int offset, lt::disk_job_flags_t flags,
    std::function<void(lt::piece_index_t, lt::sha256_hash const&, lt::storage_error const&)> handler)
{
    flushPiece(storage, piece);
    m_inner->async_hash2(storage, piece, offset, flags, std::move(handler));
}

void QtLtWriteCache::async_move_storage(
    lt::storage_index_t storage, std::string p, lt::move_flags_t flags,
    std::function<void(lt::status_t, std::string const&, lt::storage_error const&)> handler)
{
    flushStorage(storage);
    m_inner->async_move_storage(storage, std::move(p), flags, std::move(handler));
}

void QtLtWriteCache::async_release_files(lt::storage_index_t storage, std::function<void()> handler)
{
    flushStorage(storage);
    m_inner->async_release_files(storage, std::move(handler));
}

void QtLtWriteCache::async_check_files(lt::storage_index_t storage, lt::add_torrent_params const* resume_data,
                                            lt::aux::vector<std::string, lt::file_index_t> links,
                                            std::function<void(lt::status_t, lt::storage_error const&)> handler)
{
    flushStorage(storage);
    m_inner->async_check_files(storage, resume_data, std::move(links), std::move(handler));
}

void QtLtWriteCache::async_stop_torrent(lt::storage_index_t storage, std::function<void()> handler)
{
    flushStorage(storage);
    m_inner->async_stop_torrent(storage, std::move(handler));
}

void QtLtWriteCache::async_rename_file(
    lt::storage_index_t storage, lt::file_index_t index, std::string name,
    std::function<void(std::string const&, lt::file_index_t, lt::storage_error const&)> handler)
{
    flushStorage(storage);
    m_inner->async_rename_file(storage, index, std::move(name), std::move(handler));
}

void QtLtWriteCache::async_delete_files(lt::storage_index_t storage, lt::remove_flags_t options,
                                             std::function<void(lt::storage_error const&)> handler)
{
    flushStorage(storage);
    m_inner->async_delete_files(storage, options, std::move(handler));
}

void QtLtWriteCache::async_set_file_priority(
    lt::storage_index_t storage, lt::aux::vector<lt::download_priority_t, lt::file_index_t> prio,
    std::function<void(lt::storage_error const&, lt::aux::vector<lt::download_priority_t, lt::file_index_t>)>
        handler)
{
    flushStorage(storage);
    m_inner->async_set_file_priority(storage, std::move(prio), std::move(handler));
}

void QtLtWriteCache::async_clear_piece(lt::storage_index_t storage, lt::piece_index_t index,
                                            std::function<void(lt::piece_index_t)> handler)
{
    flushPiece(storage, index);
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

void QtLtWriteCache::abort(bool wait)
{
    flushAll();
    m_inner->abort(wait);
}

void QtLtWriteCache::submit_jobs()
{
    m_inner->submit_jobs();
}

void QtLtWriteCache::settings_updated()
{
    m_inner->settings_updated();
}
