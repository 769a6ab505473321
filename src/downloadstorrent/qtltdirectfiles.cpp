/*
 * Writes pieces directly into a torrent's files, or declines them so that another back end can do
 * it. A piece is first split into file slices, then each slice's file is looked up or opened in
 * the writer's own map, and only then are bytes written. The maps also remember files that cannot
 * be written directly. Changing priorities or disabling the object empties them.
 */
#include "qtltdirectfiles.h"

#include "fs/qt/qtdirectfilewrites.h"

#include <libtorrent/error_code.hpp>
#include <libtorrent/operations.hpp>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Many-file torrents: files a torrent holds open at once, two descriptors a
// file, shared out among its writers.
constexpr std::size_t kMaxOpenFiles = 16;

} // namespace

struct QtLtDirectFiles::File
{
    int fd = -1;
    QtDirectFileWrites writes;

    ~File()
    {
        // The writer was opened on this descriptor, so it is closed before the descriptor is.
        writes.close();
        if (fd >= 0)
            ::close(fd);
    }
};

// The file layout is held by reference and must outlive this object. A torrent that already has
// mapped files is never written here, and there is a map for at least one writer.
QtLtDirectFiles::QtLtDirectFiles(lt::storage_params const& params, int writers)
    : m_files(params.files), m_savePath(params.path), m_priorities(params.priorities),
      m_enabled(params.mapped_files == nullptr), m_open(std::size_t(std::max(writers, 1)))
{
}

QtLtDirectFiles::~QtLtDirectFiles() = default;

bool QtLtDirectFiles::writePiece(int writer, lt::piece_index_t piece, const char* data, int size,
                                 lt::storage_error& error)
{
    if (!m_enabled)
        return false;
    const std::vector<lt::file_slice> slices = m_files.map_block(piece, 0, size);
    // The files are resolved before the first write, so a false return means that no byte of the
    // piece was written here.
    std::vector<File*> files;
    for (const lt::file_slice& slice : slices) {
        File* f = file(writer, slice.file_index);
        if (!f)
            return false;
        files.push_back(f);
    }
    for (std::size_t i = 0; i < slices.size(); ++i) {
        const lt::file_slice& slice = slices[i];
        if (const int code = files[i]->writes.write(slice.offset, data, slice.size)) {
            error.ec = lt::error_code(code, lt::system_category());
            error.file(slice.file_index);
            error.operation = lt::operation_t::file_write;
            // True means the piece was dealt with, so a failed write is reported through `error`
            // and not by declining the piece.
            return true;
        }
        data += slice.size;
    }
    return true;
}

QtLtDirectFiles::File* QtLtDirectFiles::file(int writer, lt::file_index_t index)
{
    auto& opened = m_open[std::size_t(writer)];
    const auto found = opened.find(static_cast<int>(index));
    // An entry that is not direct is a remembered refusal, which spares a new open for each piece.
    if (found != opened.end())
        return found->second->writes.isDirect() ? found->second.get() : nullptr;
    // A file past the end of the priority list counts as wanted.
    if (m_files.pad_file_at(index) ||
        (index < m_priorities.end_index() && m_priorities[index] == lt::dont_download))
        return nullptr;
    if (opened.size() >= std::max<std::size_t>(kMaxOpenFiles / m_open.size(), 2))
        opened.clear();
    const std::string path = m_files.file_path(index, m_savePath);
    auto f = std::make_unique<File>();
    // Not created here: the back end makes the file and its folders with its first write.
    f->fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    // A missing file is not remembered, because it may exist by the next piece. Another open error
    // is kept as an entry with no direct writer.
    if (f->fd >= 0)
        f->writes.open(QString::fromStdString(path), f->fd);
    else if (errno == ENOENT)
        return nullptr;
    File* result = f->writes.isDirect() ? f.get() : nullptr;
    opened.emplace(static_cast<int>(index), std::move(f));
    return result;
}

void QtLtDirectFiles::closeFiles()
{
    for (auto& opened : m_open)
        opened.clear();
}

// Nothing turns direct writes on again afterwards.
void QtLtDirectFiles::disable()
{
    closeFiles();
    m_enabled = false;
}

void QtLtDirectFiles::setPriorities(lt::aux::vector<lt::download_priority_t, lt::file_index_t> const& priorities)
{
    // Closing also forgets earlier refusals, so the next piece opens its files anew under the new
    // priorities.
    m_priorities = priorities;
    closeFiles();
}
