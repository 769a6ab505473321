#include "qtltdirectfiles.h"

#include "fs/qt/qtdirectfilewrites.h"

#include <libtorrent/error_code.hpp>
#include <libtorrent/operations.hpp>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Many-file torrents: descriptors held at once, two a file.
constexpr std::size_t kMaxOpenFiles = 16;

} // namespace

struct QtLtDirectFiles::File
{
    int fd = -1;
    QtDirectFileWrites writes;

    ~File()
    {
        writes.close();
        if (fd >= 0)
            ::close(fd);
    }
};

QtLtDirectFiles::QtLtDirectFiles(lt::storage_params const& params)
    : m_files(params.files), m_savePath(params.path), m_priorities(params.priorities),
      m_enabled(params.mapped_files == nullptr)
{
}

QtLtDirectFiles::~QtLtDirectFiles() = default;

bool QtLtDirectFiles::writePiece(lt::piece_index_t piece, const char* data, int size, lt::storage_error& error)
{
    if (!m_enabled)
        return false;
    const std::vector<lt::file_slice> slices = m_files.map_block(piece, 0, size);
    std::vector<File*> files;
    for (const lt::file_slice& slice : slices) {
        File* f = file(slice.file_index);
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
            return true;
        }
        data += slice.size;
    }
    return true;
}

QtLtDirectFiles::File* QtLtDirectFiles::file(lt::file_index_t index)
{
    const auto found = m_open.find(static_cast<int>(index));
    if (found != m_open.end())
        return found->second->writes.isDirect() ? found->second.get() : nullptr;
    if (m_files.pad_file_at(index) ||
        (index < m_priorities.end_index() && m_priorities[index] == lt::dont_download))
        return nullptr;
    if (m_open.size() >= kMaxOpenFiles)
        m_open.clear();
    const std::string path = m_files.file_path(index, m_savePath);
    auto f = std::make_unique<File>();
    // Not created here: the back end makes the file and its folders with its first write.
    f->fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (f->fd >= 0)
        f->writes.open(QString::fromStdString(path), f->fd);
    else if (errno == ENOENT)
        return nullptr;
    File* result = f->writes.isDirect() ? f.get() : nullptr;
    m_open.emplace(static_cast<int>(index), std::move(f));
    return result;
}

void QtLtDirectFiles::closeFiles()
{
    m_open.clear();
}

void QtLtDirectFiles::disable()
{
    m_open.clear();
    m_enabled = false;
}

void QtLtDirectFiles::setPriorities(lt::aux::vector<lt::download_priority_t, lt::file_index_t> const& priorities)
{
    m_priorities = priorities;
    m_open.clear();
}
