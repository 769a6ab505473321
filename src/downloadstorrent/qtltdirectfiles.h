#pragma once

#include <libtorrent/download_priority.hpp>
#include <libtorrent/file_storage.hpp>
#include <libtorrent/storage_defs.hpp>

#include <map>
#include <memory>
#include <string>

namespace lt = libtorrent;

// The files of one torrent as the piece cache's writer writes whole pieces
// into them past the page cache (`QtDirectFileWrites`). A piece goes there
// only while every file it touches exists, is downloaded (no part file, no
// pad) and keeps the path the torrent gave it; anything else is left to the
// plain-file back end, which also creates the files. Not thread-safe: its
// owner calls it only while the writer is idle.
class QtLtDirectFiles
{
public:
    explicit QtLtDirectFiles(lt::storage_params const& params);
    ~QtLtDirectFiles();

    // False: nothing to say for the piece, the plain-file back end writes it.
    bool writePiece(lt::piece_index_t piece, const char* data, int size, lt::storage_error& error);
    void closeFiles();
    // After a rename or a move the back end's paths are no longer ours to know.
    void disable();
    void setPriorities(lt::aux::vector<lt::download_priority_t, lt::file_index_t> const& priorities);

private:
    struct File;
    // Null where the file is not written here until the files are closed.
    File* file(lt::file_index_t index);

    lt::file_storage const& m_files;
    std::string m_savePath;
    lt::aux::vector<lt::download_priority_t, lt::file_index_t> m_priorities;
    bool m_enabled;
    std::map<int, std::unique_ptr<File>> m_open;
};
