/*
 * Completes a download record from stored torrent bytes, resume data and a magnet link. The resume
 * data is decoded first, because it can supply missing metadata as well as priorities, renames and
 * finished pieces. Metadata is then parsed and written to the record, and the resume details are
 * laid over it if both carry the same info hashes. A magnet link alone yields an identity and a
 * title but no files. The two priority functions translate between libtorrent's scale and the
 * record's, and lose detail on the way.
 */
#include "downloadstorrentexportedutils.h"

#include "btdownloadfileops.h"
#include "inet/qt/download/abstractdownloadfilenames.h"
#include "qt/misc/sanitizefilename.h"
#include "qtapplogstream.h"
#include "qtltutils.h"
#include "qtlttorrentfileparser.h"

#include <libtorrent/magnet_uri.hpp>
#include <libtorrent/read_resume_data.hpp>
#include <libtorrent/torrent_info.hpp>

namespace {

// Expects `info.files` in the order of `torrent.fileIndexes`, as the loops in adjustBtDownloadInfo
// do too, so it has to run after fillRecord.
void fillSectionsFromPieces(AbstractDownloadPersistentInfo& info, const QtLtParsedTorrent& torrent,
                            const lt::typed_bitfield<lt::piece_index_t>& have)
{
    QBitArray pieces(have.size());
    for (int i = 0; i < have.size(); ++i)
        pieces.setBit(i, have.get_bit(lt::piece_index_t(i)));
    const lt::file_storage& fs = torrent.info->files();
    // Position i in the record is not necessarily file i of the torrent, so the byte offset is
    // looked up through `fileIndexes`.
    for (qsizetype i = 0; i < info.files.size(); ++i)
        BtDownloadFileOps::updateSections(info.files[i], fs.file_offset(lt::file_index_t(torrent.fileIndexes.at(i))),
                                          fs.piece_length(), pieces);
}

} // namespace

// Maps 1 to 3 to 9, 4 to 10, and 5 to 7 to 20; zero and below mean the file is not wanted. A round
// trip keeps the class but not the value: 6 becomes 20, which ltPriority turns into 7, and 3 comes
// back as 1.
int DownloadsTorrentExportedUtils::recordPriority(int ltPriority)
{
    if (ltPriority <= 0)
        return 0;
    if (ltPriority < 4)
        return 9;
    return ltPriority > 4 ? 20 : 10;
}

int DownloadsTorrentExportedUtils::ltPriority(int recordPriority)
{
    if (recordPriority <= 0)
        return 0;
    if (recordPriority < 10)
        return 1;
    return recordPriority > 10 ? 7 : 4;
}

bool DownloadsTorrentExportedUtils::adjustBtDownloadInfo(AbstractDownloadPersistentInfo& info,
                                                         const QString& magnetUri, const QByteArray& torrentFile,
                                                         const QByteArray& resumeData, AbstractError* error)
{
    lt::add_torrent_params resume;
    bool haveResume = false;
    // Empty or oversized resume data is passed over without an error, and the record is then
    // filled from what else there is.
    if (!resumeData.isEmpty() && resumeData.size() <= QtLtUtils::MaxTorrentDataSize) {
        lt::error_code ec;
        resume = lt::read_resume_data({resumeData.constData(), resumeData.size()}, ec);
        haveResume = !ec;
    }

    QtLtParsedTorrent torrent;
    bool parsed = !torrentFile.isEmpty() && QtLtTorrentFileParser::parse(torrentFile, torrent, nullptr);
    // The info dictionary kept in the resume data is wrapped as a torrent file again, so that both
    // sources go through the same parser.
    if (!parsed && haveResume && resume.ti) {
        const auto section = resume.ti->info_section();
        const QByteArray bytes = QtLtTorrentFileParser::torrentFromInfoSection(
            QByteArray(section.data(), qsizetype(section.size())));
        parsed = QtLtTorrentFileParser::parse(bytes, torrent, nullptr);
    }
    if (parsed && haveResume && resume.info_hashes != torrent.info->info_hashes())
        haveResume = false; // resume data of another torrent

    // The link is stored even when metadata was parsed, but it becomes the source address only
    // where the record has no valid one.
    if (!magnetUri.isEmpty()) {
        info.resumeData.insert(QStringLiteral("btMagnet"), magnetUri);
        if (!info.source.url.isValid() || info.source.url.isEmpty())
            info.source.url = QUrl(magnetUri);
    }
    if (parsed) {
        QtLtTorrentFileParser::fillRecord(info, torrent);
        if (haveResume) {
            for (qsizetype i = 0; i < info.files.size(); ++i) {
                const int index = torrent.fileIndexes.at(i);
                // The priority list may be shorter than the file list; files past its end keep the
                // priority they had.
                if (index < int(resume.file_priorities.size()))
                    info.files[i].priority =
                        recordPriority(int(static_cast<std::uint8_t>(resume.file_priorities[std::size_t(index)])));
                const auto renamed = resume.renamed_files.find(lt::file_index_t(index));
                if (renamed != resume.renamed_files.end()) {
                    const QString path = QString::fromStdString(renamed->second);
                    // A renamed path counts as the temporary name, and only if it passes the
                    // relative path check and differs from the record's own path.
                    if (AbstractDownloadFileNames::isSafeRelativePath(path) && path != info.files[i].path)
                        info.files[i].tmpPath = path;
                }
            }
            fillSectionsFromPieces(info, torrent, resume.have_pieces);
            info.resumeData.insert(QStringLiteral("btResume"), resumeData);
        }
        return true;
    }

    lt::error_code ec;
    const lt::add_torrent_params magnet =
        magnetUri.isEmpty() ? lt::add_torrent_params() : lt::parse_magnet_uri(magnetUri.toStdString(), ec);
    // Without metadata the link must carry at least one info hash, since the hash becomes the
    // record's guid.
    if (!magnetUri.isEmpty() && !ec && (magnet.info_hashes.has_v1() || magnet.info_hashes.has_v2())) {
        info.moduleUid = QStringLiteral("downloadstorrent");
        info.rarelySet.edit().guid.guidType = 1;
        const bool v1 = magnet.info_hashes.has_v1();
        // A link with both hashes is identified by v1. Type 1 goes with 20 bytes, 40 hex digits,
        // and type 3 with 32 bytes, 64 hex digits.
        info.rarelySet.edit().guid.type = v1 ? 1 : 3;
        const auto raw = v1 ? QByteArray(reinterpret_cast<const char*>(magnet.info_hashes.v1.data()), 20)
                            : QByteArray(reinterpret_cast<const char*>(magnet.info_hashes.v2.data()), 32);
        info.rarelySet.edit().guid.guid = QString::fromLatin1(raw.toHex());
        if (info.title.isEmpty())
            info.title = sanitizeFileName(QString::fromStdString(magnet.name), true);
        info.resumeSupport = 1;
        info.resumeData.insert(QStringLiteral("btFormat"), 1);
        return true;
    }
    // `error` may be null, so a caller can rely on the return value alone.
    if (error)
        *error = QtLtUtils::sessionError(QtLtUtils::UnparsableOrUnsafe, OMX_SOURCE,
                                         QStringLiteral("No torrent data could be parsed"));
    return false;
}
