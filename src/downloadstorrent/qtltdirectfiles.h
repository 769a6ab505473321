#pragma once

#include <libtorrent/download_priority.hpp>
#include <libtorrent/file_storage.hpp>
#include <libtorrent/storage_defs.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lt = libtorrent;

// The files of one torrent as the piece cache's writers write whole pieces
// into them past the page cache (`QtDirectFileWrites`). A piece goes there
// only while every file it touches exists, is downloaded (no part file, no
// pad) and keeps the path the torrent gave it; anything else is left to the
// plain-file back end, which also creates the files. Each writer has its own
// descriptors, so that their writes wait on the device together; everything
// but `writePiece` is called only while every writer is idle.
class QtLtDirectFiles
{
public:
    QtLtDirectFiles(lt::storage_params const& params, int writers);
    ~QtLtDirectFiles();

    // False: nothing to say for the piece, the plain-file back end writes it.
    bool writePiece(int writer, lt::piece_index_t piece, const char* data, int size, lt::storage_error& error);
    void closeFiles();
    // After a rename or a move the back end's paths are no longer ours to know.
    void disable();
    void setPriorities(lt::aux::vector<lt::download_priority_t, lt::file_index_t> const& priorities);

private:
    struct File;
    // Null where the file is not written here until the files are closed.
    File* file(int writer, lt::file_index_t index);

    lt::file_storage const& m_files;
    std::string m_savePath;
    lt::aux::vector<lt::download_priority_t, lt::file_index_t> m_priorities;
    bool m_enabled;
    // A writer's open files.
    std::vector<std::map<int, std::unique_ptr<File>>> m_open;
};
