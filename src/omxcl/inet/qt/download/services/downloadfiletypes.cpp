/*
 * Sorts files into types by their extension and finds the type that makes up most of a download.
 * fileTypeByExtension searches the fixed table in order, assignFileTypes stores its answers in the
 * records of files that have no type yet, and dominantFileType sums sizes over the stored types.
 * It does not look at extensions itself, so types must be assigned before it is asked.
 */
#include "downloadfiletypes.h"

#include "inet/qt/download/abstractdownloadpersistentinfo.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <cctype>

namespace {
using FileTypeExtensions = QList<std::pair<int, QSet<QByteArray>>>;

const FileTypeExtensions& fileTypeExtensionSets()
{
    // A list and not a hash, because the order decides for extensions found in several sets:
    // "3gp", "ogg" and "webm" are in both the first and the second set and therefore come out as
    // 2, never 1.
    static const FileTypeExtensions sets{
        {2, {"avi", "mov", "webm", "mkv", "flv", "vob", "ogv", "ogg", "drc", "qt", "wmv", "yuv", "rm", "rmvb", "asf",
             "mp4", "m4p", "m4v", "mpg", "mpg2", "mpeg", "mpe", "mpv", "mpg", "mpeg", "m2v", "m4v", "svi", "3gp",
             "3g2", "mxf", "roq", "nsv", "f4v", "f4p", "f4a", "f4b", "ts"}},
        {1, {"mp3", "3gp", "aa", "aac", "aax", "act", "aiff", "amr", "ape", "au", "awb", "dct", "dss", "dvf", "dss",
             "flac", "gsm", "iklax", "ivs", "m4a", "m4b", "m4p", "mmf", "mpc", "msv", "ogg", "oga", "opus", "ra", "rm",
             "raw", "sln", "tta", "vox", "wav", "wma", "wv", "webm"}},
        {4, {"doc", "docm", "docx", "dotx", "dotm", "docb", "xls", "xlt", "xlm", "xlsx", "xlsm", "xltx", "xltm",
             "xlsb", "xla", "xlam", "xlw", "ppt", "pot", "pps", "pptx", "pptm", "potx", "potm", "ppam", "ppsx", "ppsm",
             "sldx", "sldm", "accdb", "accde", "accdt", "accdr", "odt", "ods", "odp", "uot", "hwp", "odm", "sxg",
             "sxc", "wb2", "uof", "csv", "txt", "odf", "sxm", "ots", "rtf", "pdf"}},
        {3, {"tif", "tiff", "gif", "jpeg", "jpg", "jif", "jfif", "jp2", "jpx", "j2k", "j2c", "fpx", "pcd", "png", "ico",
             "bmp"}},
    };
    return sets;
}
}

int fileTypeByExtension(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // "Clip.MKV" gives "mkv" and type 2, a bare "mp4" is taken as its own extension, and "clip."
    // leaves nothing and is unknown.
    QByteArray ext = (dot == -1 ? fileName : fileName.mid(dot + 1)).toUtf8();
    if (ext.isEmpty())
        return UnknownFile;
    // Byte by byte: bytes of other scripts are left as they are.
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z')
            c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const auto& [type, extensions] : fileTypeExtensionSets()) {
        if (extensions.contains(ext))
            return type;
    }
    return UnknownFile;
}

bool assignFileTypes(AbstractDownloadPersistentInfo& info)
{
    bool changed = false;
    for (auto& file : info.files) {
        // A type that is already set is kept, even if the extension suggests another, so repeated
        // calls change nothing more.
        if (file.details->type != UnknownFile)
            continue;
        const int type = fileTypeByExtension(file.path);
        if (type != UnknownFile) {
            file.details.edit().type = type;
            changed = true;
        }
    }
    return changed;
}

int dominantFileType(const AbstractDownloadPersistentInfo& info)
{
    QHash<int, qint64> bytes;
    QList<int> order;
    for (const auto& file : info.files) {
        // QHash has no fixed iteration order, so the order of first appearance is kept separately
        // to make ties predictable.
        if (!bytes.contains(file.details->type))
            order.append(file.details->type);
        bytes[file.details->type] += file.size == -1 ? 0 : file.size;
    }
    int dominant = UnknownFile;
    // Starts below zero so that a type with 0 bytes can still win when no size is known;
    // UnknownFile as the starting value remains only for a download without files.
    qint64 most = -1;
    for (int type : order) {
        // Strictly greater, so the earlier type keeps a tie: audio 500, then video 300 + 200,
        // gives audio. Files of unknown type compete as well, so the result can be UnknownFile.
        if (bytes.value(type) > most) {
            most = bytes.value(type);
            dominant = type;
        }
    }
    return dominant;
}
