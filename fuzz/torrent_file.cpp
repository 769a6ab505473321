// ".torrent" files as the torrent module reads them (a download's data, an
// uploaded file, the previous version's records): the checked parse, the
// record it fills and the importer's completion of a record.
#include "downloadstorrentexportedutils.h"
#include "fuzzsupport.h"
#include "qtlttorrentfileparser.h"
#include "qtltutils.h"

namespace {
void checkInsideFolder(const QString& path)
{
    if (path.startsWith(QLatin1Char('/')))
        __builtin_trap();
    for (const QString& part : path.split(QLatin1Char('/'))) {
        if (part == QLatin1String("..") || part == QLatin1String("."))
            __builtin_trap();
    }
}
} // namespace

VLT_FUZZ_INITIALIZE_WITH_APP()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QtLtUtils::mayBeginTorrentData(bytes.left(64));

    QtLtParsedTorrent torrent;
    AbstractError error;
    if (QtLtTorrentFileParser::parse(bytes, torrent, &error)) {
        if (torrent.paths.size() != torrent.fileIndexes.size())
            __builtin_trap();
        for (const QString& path : std::as_const(torrent.paths))
            checkInsideFolder(path);
        AbstractDownloadPersistentInfo info;
        QtLtTorrentFileParser::fillRecord(info, torrent);
        for (const auto& file : std::as_const(info.files))
            checkInsideFolder(file.path);
    }

    // The same bytes as the info dictionary that old resume data kept.
    AbstractDownloadPersistentInfo imported;
    DownloadsTorrentExportedUtils::adjustBtDownloadInfo(imported, {}, bytes, {}, &error);
    AbstractDownloadPersistentInfo fromResume;
    DownloadsTorrentExportedUtils::adjustBtDownloadInfo(fromResume, {}, {}, bytes, &error);
    return 0;
}
