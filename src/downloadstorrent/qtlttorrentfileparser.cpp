/*
 * Turns the bytes of a torrent file into a QtLtParsedTorrent and copies that into a download
 * record. parse() decodes the bytes once under fixed limits, looks for bad names in the raw tree,
 * then has libtorrent build its torrent_info from the same tree and gives each real file a
 * sanitised path that no other file of the torrent has. fillRecord() needs a result that parse()
 * filled. The functions share no state, and a failed parse() leaves its output as it was.
 */
#include "qtlttorrentfileparser.h"

#include "qt/misc/sanitizefilename.h"
#include "inet/qt/download/abstractdownloadfilenames.h"
#include "qtapplogstream.h"
#include "qtltutils.h"

#include <QRegularExpression>
#include <QSet>
#include <functional>
#include <libtorrent/bdecode.hpp>
#include <libtorrent/torrent_info.hpp>

namespace {

// Given to the decoder and to torrent_info alike; it also ends the recursion through a v2 file
// tree.
constexpr int kMaxDecodeDepth = 100;
constexpr int kMaxDecodeTokens = 3000000;
constexpr int kMaxPieces = 0x200000;
constexpr int kMaxSections = 64;

// Tells whether one name from the torrent is empty, means a folder by itself or reaches upward.
// Both separators are split on, so "a/../b" and "a\..\b" are refused, while "a/b" and "..." pass.
bool isUnsafeComponent(lt::string_view text)
{
    const QString c = QString::fromUtf8(text.data(), qsizetype(text.size()));
    if (c.isEmpty() || c == QLatin1String(".") || c == QLatin1String(".."))
        return true;
    // A component naming a folder of its own could climb out or be absolute.
    for (const QString& part : c.split(QRegularExpression(QStringLiteral("[/\\\\]"))))
        if (part == QLatin1String(".."))
            return true;
    return c.startsWith(QLatin1Char('/')) || c.startsWith(QLatin1Char('\\'));
}

bool isUnsafePathList(const lt::bdecode_node& list)
{
    if (list.type() != lt::bdecode_node::list_t || list.list_size() == 0)
        return true;
    for (int i = 0; i < list.list_size(); ++i) {
        const lt::bdecode_node c = list.list_at(i);
        if (c.type() != lt::bdecode_node::string_t || isUnsafeComponent(c.string_value()))
            return true;
    }
    return false;
}

// libtorrent quietly rewrites such names; a torrent that carries them is refused instead.
bool hasUnsafeNames(const lt::bdecode_node& info)
{
    for (const char* key : {"name", "name.utf-8"}) {
        const lt::bdecode_node name = info.dict_find(key);
        if (name && (name.type() != lt::bdecode_node::string_t || isUnsafeComponent(name.string_value())))
            return true;
    }
    const lt::bdecode_node files = info.dict_find_list("files");
    for (int i = 0; files && i < files.list_size(); ++i) {
        const lt::bdecode_node file = files.list_at(i);
        if (file.type() != lt::bdecode_node::dict_t)
            return true;
        bool hasPath = false;
        for (const char* key : {"path", "path.utf-8"}) {
            const lt::bdecode_node path = file.dict_find(key);
            if (!path)
                continue;
            hasPath = true;
            if (isUnsafePathList(path)) {
                // Pad files of BEP 47 may carry any name: they are never written.
                const lt::bdecode_node attr = file.dict_find_string("attr");
                // An "attr" holding a 'p' excuses the bad path only; a pad file with no path at
                // all is still refused below.
                if (!(attr && attr.string_value().find('p') != lt::string_view::npos))
                    return true;
            }
        }
        if (!hasPath)
            return true;
        const lt::bdecode_node link = file.dict_find("symlink path");
        if (link && isUnsafePathList(link))
            return true;
    }
    // v2 file tree: every key is a name component.
    std::function<bool(const lt::bdecode_node&, int)> unsafeTree = [&](const lt::bdecode_node& node, int depth) {
        if (depth > kMaxDecodeDepth)
            return true;
        for (int i = 0; i < node.dict_size(); ++i) {
            const auto [key, value] = node.dict_at(i);
            if (key.empty())
                continue; // the file's own entry
            if (isUnsafeComponent(key) || value.type() != lt::bdecode_node::dict_t || unsafeTree(value, depth + 1))
                return true;
        }
        return false;
    };
    const lt::bdecode_node tree = info.dict_find_dict("file tree");
    return tree && unsafeTree(tree, 0);
}

// Finds a path not yet taken by putting a number before the extension. For "dir/a.tar.gz" the dot
// is at 1, so the stem is "a" and the first try is "dir/a (1).tar.gz", then "dir/a (2).tar.gz".
// The loop ends because taken is finite.
QString freePath(const QString& path, const QSet<QString>& taken)
{
    if (!taken.contains(path))
        return path;
    QString folder = AbstractDownloadFileNames::folderPart(path);
    if (!folder.isEmpty())
        folder = AbstractDownloadFileNames::withTrailingSlash(folder);
    const QString name = AbstractDownloadFileNames::fileNamePart(path);
    // Searching from 1 keeps a leading dot in the stem: ".config" has no extension here and
    // becomes ".config (1)".
    const qsizetype dot = name.indexOf(QLatin1Char('.'), 1);
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    for (int n = 1;; ++n) {
        const QString candidate = folder + QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(ext);
        if (!taken.contains(candidate))
            return candidate;
    }
}

} // namespace

bool QtLtTorrentFileParser::parse(const QByteArray& bytes, QtLtParsedTorrent& out, AbstractError* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = QtLtUtils::sessionError(QtLtUtils::UnparsableOrUnsafe, OMX_SOURCE, why);
        return false;
    };
    if (bytes.size() > QtLtUtils::MaxTorrentDataSize)
        return fail(QStringLiteral("Torrent data too large"));
    lt::error_code ec;
    int errorPos = 0;
    // The nodes point into bytes instead of copying it, so bytes must stay unchanged while root or
    // info is in use.
    const lt::bdecode_node root = lt::bdecode({bytes.constData(), bytes.size()}, ec, &errorPos, kMaxDecodeDepth,
                                              kMaxDecodeTokens);
    if (ec)
        return fail(QString::fromStdString(ec.message()));
    if (root.type() != lt::bdecode_node::dict_t)
        return fail(QStringLiteral("Not a torrent file"));
    const lt::bdecode_node info = root.dict_find_dict("info");
    if (!info)
        return fail(QStringLiteral("No info dictionary"));
    if (hasUnsafeNames(info))
        return fail(QStringLiteral("Unsafe file names"));

    lt::load_torrent_limits limits;
    limits.max_buffer_size = int(QtLtUtils::MaxTorrentDataSize);
    limits.max_decode_depth = kMaxDecodeDepth;
    limits.max_decode_tokens = kMaxDecodeTokens;
    limits.max_pieces = kMaxPieces;
    std::shared_ptr<lt::torrent_info> ti;
    try {
        ti = std::make_shared<lt::torrent_info>(root, limits);
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    if (!ti->is_valid() || ti->piece_length() <= 0 || ti->num_pieces() <= 0 || ti->total_size() < 0)
        return fail(QStringLiteral("Broken info dictionary"));

    // Built aside and moved to out at the end, so an early return cannot leave it half filled.
    QtLtParsedTorrent parsed;
    const lt::file_storage& fs = ti->files();
    QSet<QString> taken;
    // Pad files are skipped, so positions in the record and libtorrent's indexes drift apart: with
    // a pad file at 1, files 0 and 2 give fileIndexes {0, 2}.
    for (const lt::file_index_t i : fs.file_range()) {
        if (fs.pad_file_at(i))
            continue;
        if (fs.file_size(i) < 0)
            return fail(QStringLiteral("Negative file length"));
        QStringList parts;
        for (const QString& c : QString::fromStdString(fs.file_path(i)).split(QLatin1Char('/'), Qt::SkipEmptyParts))
            parts.append(sanitizeFileName(c, true));
        QString path = parts.join(QLatin1Char('/'));
        if (parts.isEmpty() || !AbstractDownloadFileNames::isSafeRelativePath(path))
            return fail(QStringLiteral("Unsafe file names"));
        // Different names can become equal once sanitised; the later file then gets a number.
        path = freePath(path, taken);
        taken.insert(path);
        parsed.fileIndexes.append(int(static_cast<int>(i)));
        parsed.paths.append(path);
    }
    parsed.info = ti;
    parsed.bytes = bytes;
    parsed.name = QString::fromStdString(ti->name());
    parsed.comment = QString::fromStdString(ti->comment());
    const lt::info_hash_t hashes = ti->info_hashes();
    parsed.guid.guidType = 1;
    // A hybrid torrent has both hashes and is known by its v1 one: 20 bytes, 40 hex digits. Only a
    // torrent without it uses the v2 hash of 32 bytes, 64 digits.
    if (hashes.has_v1()) {
        parsed.guid.type = 1;
        parsed.guid.guid = QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(hashes.v1.data()), int(hashes.v1.size())).toHex());
    } else {
        parsed.guid.type = 3;
        parsed.guid.guid = QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(hashes.v2.data()), int(hashes.v2.size())).toHex());
    }
    out = std::move(parsed);
    return true;
}

// Wraps the section as the single key of an outer dictionary: "d4:name1:ae" becomes
// "d4:infod4:name1:aee". The section is not checked here.
QByteArray QtLtTorrentFileParser::torrentFromInfoSection(const QByteArray& infoSection)
{
    return QByteArrayLiteral("d4:info") + infoSection + 'e';
}

// Rounds the step up, so the last section may be shorter and there can be fewer than 64. For 1000
// bytes the step is (1000 + 63) / 64 = 16, which gives 62 sections of 16 and one of 8.
QList<AbstractDownloadFileSection> QtLtTorrentFileParser::equalSections(qint64 size)
{
    QList<AbstractDownloadFileSection> sections;
    if (size <= 0) {
        // An empty file still gets one section, of length 0; a negative size counts as 0.
        sections.append({0, qMax<qint64>(size, 0), 0});
        return sections;
    }
    const qint64 count = qMin<qint64>(kMaxSections, size);
    const qint64 step = (size + count - 1) / count;
    for (qint64 offset = 0; offset < size; offset += step)
        sections.append({offset, qMin(step, size - offset), 0});
    return sections;
}

// Keeps what the record already has where it still fits the torrent. torrent.info must be set,
// since the sizes are read from it.
void QtLtTorrentFileParser::fillRecord(AbstractDownloadPersistentInfo& info, const QtLtParsedTorrent& torrent)
{
    const lt::file_storage& fs = torrent.info->files();
    bool sameFiles = info.files.size() == torrent.paths.size();
    for (qsizetype i = 0; sameFiles && i < info.files.size(); ++i)
        sameFiles = info.files.at(i).path == torrent.paths.at(i) &&
                    info.files.at(i).size == fs.file_size(lt::file_index_t(torrent.fileIndexes.at(i)));
    // A changed path, size or count rebuilds the whole list, which drops the progress kept in the
    // sections. With an equal count the priorities are carried over by position.
    if (!sameFiles) {
        const bool keepPriorities = info.files.size() == torrent.paths.size();
        QList<AbstractDownloadFileInfo> files;
        for (qsizetype i = 0; i < torrent.paths.size(); ++i) {
            AbstractDownloadFileInfo file;
            file.path = torrent.paths.at(i);
            file.size = fs.file_size(lt::file_index_t(torrent.fileIndexes.at(i)));
            file.sections = equalSections(file.size);
            if (keepPriorities)
                file.priority = info.files.at(i).priority;
            files.append(file);
        }
        info.files = files;
    }
    if (info.title.isEmpty())
        info.title = sanitizeFileName(torrent.name, true);
    info.rarelySet.edit().guid = torrent.guid;
    // The comment is free text; it counts as a web page only when all of it is a strict http or
    // https URL, and it does not replace one already set.
    const QUrl comment(torrent.comment, QUrl::StrictMode);
    if (info.source.webPageUrl.isEmpty() && comment.isValid() &&
        (comment.scheme() == QLatin1String("http") || comment.scheme() == QLatin1String("https")))
        info.source.webPageUrl = comment;
    info.moduleUid = QStringLiteral("downloadstorrent");
    info.resumeSupport = 1;
    info.flags |= AbstractDownloadPersistentInfo::FlagHasPostFinishedTasks |
                  AbstractDownloadPersistentInfo::FlagSupportsSequentialDownload;
    info.resumeData.insert(QStringLiteral("btTorrent"), torrent.bytes);
    info.resumeData.insert(QStringLiteral("btFormat"), 1);
}
