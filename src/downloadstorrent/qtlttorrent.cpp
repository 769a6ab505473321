/*
 * Drives one torrent in the session and turns libtorrent's answers into signals. add() merges
 * resume data, a torrent file and a magnet link into one set of parameters and registers the
 * torrent with the session. Commands then go to the handle and do nothing when it is not valid,
 * while results arrive later through handleAlert() and handleStatus(). Removal takes several
 * steps: pause, save resume data if asked, remove, and wait for the removal alert, which ends in
 * removed(). Until that alert the handle is kept and m_removing is set.
 */
#include "qtlttorrent.h"

#include "qtapplogstream.h"
#include "qtltsession.h"
#include "qtltutils.h"
#include "qtlttorrentfileparser.h"

#include <climits>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/magnet_uri.hpp>
#include <libtorrent/peer_info.hpp>
#include <libtorrent/read_resume_data.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>
#include <libtorrent/write_resume_data.hpp>

namespace {

// libtorrent takes limits as int bytes per second; 0 is none.
int clampLimit(qint64 limit)
{
    // Negative limits become 0, which means unlimited, and 5000000000 becomes 2147483647 instead
    // of wrapping.
    return int(qBound<qint64>(0, limit, qint64(INT_MAX)));
}

// A handle whose torrent is being removed throws on use; that is no fault here.
template <class F>
void guarded(F f)
{
    try {
        // Variables that the callback fills by reference keep their earlier value if the call
        // throws, so callers give them a usable start such as an empty list.
        f();
    } catch (const std::exception& e) {
        OMX_LOG_DEFAULT << "[QtLtTorrent]: " << e.what();
    }
}

// Enough to see how the first peers were reached (one may be this session itself).
constexpr int kConnectionsLogged = 3;

QString endpointText(const lt::tcp::endpoint& endpoint)
{
    // Meant for log lines: an IPv6 address gets no brackets before its port.
    return QString::fromStdString(endpoint.address().to_string()) + QLatin1Char(':') + QString::number(endpoint.port());
}

QString socketTypeText(lt::socket_type_t type)
{
    switch (type) {
    case lt::socket_type_t::tcp:
    case lt::socket_type_t::tcp_ssl:
        return QStringLiteral("TCP");
    case lt::socket_type_t::utp:
    case lt::socket_type_t::utp_ssl:
        return QStringLiteral("uTP");
    default:
        return QStringLiteral("a proxy or I2P");
    }
}

} // namespace

// A valid handle is what counts as being in the session. The hashes stay after the handle is
// cleared, and `info` is null until the metadata is known.
struct QtLtTorrent::Private
{
    lt::torrent_handle handle;
    lt::info_hash_t hashes;
    std::shared_ptr<const lt::torrent_info> info;
};

QtLtTorrent::QtLtTorrent(QtLtSession* session, QObject* parent)
    : QObject(parent), d(std::make_unique<Private>()), m_session(session)
{
}

QtLtTorrent::~QtLtTorrent()
{
    // The removal is requested but not awaited: the torrent unregisters right after, so the alert
    // no longer finds it.
    if (isInSession() && m_session && m_session->ltSession())
        guarded([&] { m_session->ltSession()->remove_torrent(d->handle); });
    if (m_session)
        m_session->unregisterTorrent(this);
}

// Called by the session's stop() while it walks its list of torrents, so this must not unregister
// itself there.
void QtLtTorrent::forgetSession()
{
    d->handle = lt::torrent_handle();
}

bool QtLtTorrent::isInSession() const
{
    return d->handle.is_valid();
}

bool QtLtTorrent::owns(const lt::torrent_handle& handle) const
{
    return d->handle.is_valid() && handle == d->handle;
}

// Matches only while this object's own remove() is under way, since the hashes alone would also
// fit at other times.
bool QtLtTorrent::ownsRemoved(const lt::info_hash_t& hashes) const
{
    return m_removing && hashes == d->hashes;
}

// Needs a non-null `error`, which is written on failure. Resume data is optional and dropped when
// unusable, whereas a torrent file that does not parse, or an invalid link without a torrent file,
// ends the call.
bool QtLtTorrent::add(const AddParams& params, AbstractError* error)
{
    // The first torrent starts the session.
    lt::session* ses = m_session && m_session->ensureStarted() ? m_session->ltSession() : nullptr;
    if (!ses) {
        *error = QtLtUtils::sessionError(QtLtUtils::SessionUnavailable, OMX_SOURCE);
        return false;
    }
    lt::add_torrent_params atp;
    lt::error_code ec;
    if (!params.resume.isEmpty()) {
        atp = lt::read_resume_data({params.resume.constData(), params.resume.size()}, ec);
        if (ec) {
            OMX_LOG_DEFAULT << "[QtLtTorrent]: resume data dropped: " << QString::fromStdString(ec.message());
            atp = lt::add_torrent_params();
        }
    }
    // Kept apart because `atp.info_hashes` is overwritten below with those of the torrent file.
    const lt::info_hash_t resumeHashes = atp.info_hashes;
    if (!params.torrent.isEmpty()) {
        QtLtParsedTorrent parsed;
        if (!QtLtTorrentFileParser::parse(params.torrent, parsed, error))
            return false;
        // If the resume data failed to decode, `ec` is still set and there is nothing to compare.
        // Data with other hashes would claim pieces that this torrent does not have.
        if (!params.resume.isEmpty() && !ec && !(resumeHashes == parsed.info->info_hashes())) {
            OMX_LOG_DEFAULT << "[QtLtTorrent]: resume data of another torrent dropped";
            atp = lt::add_torrent_params();
        }
        atp.ti = std::make_shared<lt::torrent_info>(*parsed.info);
        // Shares the copy given to libtorrent, so file offsets and the piece length are known
        // before the first status arrives.
        d->info = atp.ti;
        atp.info_hashes = atp.ti->info_hashes();
    }
    if (!params.magnet.isEmpty()) {
        // The link's trackers and peers serve also once the metadata is known.
        lt::error_code mec;
        lt::add_torrent_params magnet = lt::parse_magnet_uri(params.magnet.toStdString(), mec);
        // Next to a torrent file a bad link is merely ignored; on its own it is an error.
        const bool valid = !mec && (magnet.info_hashes.has_v1() || magnet.info_hashes.has_v2());
        if (params.torrent.isEmpty()) {
            if (!valid) {
                *error = QtLtUtils::sessionError(QtLtUtils::UnparsableOrUnsafe, OMX_SOURCE,
                                                 QStringLiteral("Invalid magnet link"));
                return false;
            }
            // Resume data is kept only if it has the link's hashes. Without any, the hashes are
            // empty and the reset changes nothing of value.
            if (atp.info_hashes != magnet.info_hashes)
                atp = lt::add_torrent_params();
            atp.info_hashes = magnet.info_hashes;
            if (atp.name.empty())
                atp.name = magnet.name;
        }
        // With a torrent file the link may name a different torrent, whose trackers and peers are
        // of no use here.
        if (valid && magnet.info_hashes == atp.info_hashes) {
            for (const auto& t : magnet.trackers)
                atp.trackers.push_back(t);
            for (const auto& p : magnet.peers)
                atp.peers.push_back(p);
        }
    }
    atp.save_path = params.savePath.toStdString();
    // The record's names are authoritative over what older resume data says.
    atp.renamed_files.clear();
    for (auto it = params.renames.constBegin(); it != params.renames.constEnd(); ++it)
        atp.renamed_files[lt::file_index_t(it.key())] = it.value().toStdString();
    // Priorities from the resume data are replaced by the caller's. With an empty list libtorrent
    // gives the files its default priority.
    atp.file_priorities.clear();
    for (int p : params.priorities)
        atp.file_priorities.push_back(lt::download_priority_t(std::uint8_t(p)));
    for (const QString& t : params.trackers)
        if (QtLtUtils::isAcceptableTrackerUrl(t))
            atp.trackers.push_back(t.toStdString());
    atp.download_limit = clampLimit(params.downloadLimit);
    atp.upload_limit = clampLimit(params.uploadLimit);
    // Fresh parameters are paused and auto managed, and resume data may bring the other two flags.
    // Clearing them lets the torrent start at once, outside libtorrent's queue, and download. Seed
    // mode would take the files as complete.
    atp.flags &= ~(lt::torrent_flags::paused | lt::torrent_flags::auto_managed | lt::torrent_flags::upload_mode |
                   lt::torrent_flags::seed_mode);
    // Otherwise adding a torrent twice would return the existing handle, and two objects would
    // control and remove the same torrent.
    atp.flags |= lt::torrent_flags::duplicate_is_error;
    if (params.sequential)
        atp.flags |= lt::torrent_flags::sequential_download;
    else
        atp.flags &= ~lt::torrent_flags::sequential_download;
    if (params.metadataOnly) {
        // No file is wanted and nothing may be written.
        atp.flags |= lt::torrent_flags::upload_mode;
        // The number of files may be unknown until the metadata arrives, so the first 10000 are
        // marked unwanted in advance.
        atp.file_priorities.assign(10000, lt::dont_download);
    }
    // Copied now, because the parameters are moved into the session by the next statement.
    const lt::info_hash_t atpHashes = atp.info_hashes;
    d->handle = ses->add_torrent(std::move(atp), ec);
    if (ec) {
        d->handle = lt::torrent_handle();
        *error = QtLtUtils::ltError(ec, OMX_SOURCE, params.savePath);
        return false;
    }
    d->hashes = atpHashes;
    m_removing = false;
    // Registering comes last, so a torrent that failed to be added never gets into the session's
    // list.
    m_session->registerTorrent(this);
    return true;
}

// Finishes with removed(), which carries the latest resume data saved. That signal comes at once
// if the torrent is not in the session, otherwise after the removal alert.
void QtLtTorrent::remove(bool saveResume)
{
    if (!isInSession()) {
        emit removed(m_lastResume);
        return;
    }
    // A second call during a removal is ignored, even if it asks for a different `saveResume`.
    if (m_removing)
        return;
    m_removing = true;
    m_saveOnRemove = saveResume;
    bool saving = false;
    guarded([&] {
        // Paused first, so that transfers wind down before the state is saved.
        d->handle.pause();
        if (saveResume && d->handle.status(lt::torrent_handle::query_accurate_download_counters).has_metadata) {
            // The flush puts cached pieces on the disk before the data is written. Including the
            // info dictionary lets adjustBtDownloadInfo rebuild a record from the resume data
            // alone.
            d->handle.save_resume_data(lt::torrent_handle::flush_disk_cache | lt::torrent_handle::save_info_dict);
            saving = true;
        }
    });
    // Covers a removal without saving, a torrent without metadata and a call that threw. Otherwise
    // handleAlert() removes the torrent once the save is answered.
    if (!saving)
        removeFromSession();
}

// The handle is left as it is here; the torrent_removed_alert clears it.
void QtLtTorrent::removeFromSession()
{
    if (m_session && m_session->ltSession())
        guarded([&] { m_session->ltSession()->remove_torrent(d->handle); });
}

void QtLtTorrent::saveResumeData()
{
    // Not during a removal, when the answer to a save is the cue to remove the torrent.
    if (isInSession() && !m_removing)
        guarded([&] { d->handle.save_resume_data(lt::torrent_handle::save_info_dict); });
}

// The outcome comes later, as fileRenamed() or failed().
void QtLtTorrent::renameFile(int index, const QString& path)
{
    if (isInSession())
        guarded([&] { d->handle.rename_file(lt::file_index_t(index), path.toStdString()); });
}

void QtLtTorrent::setLimits(qint64 download, qint64 upload)
{
    if (!isInSession())
        return;
    guarded([&] {
        d->handle.set_download_limit(clampLimit(download));
        d->handle.set_upload_limit(clampLimit(upload));
    });
}

void QtLtTorrent::setSequential(bool sequential)
{
    if (!isInSession())
        return;
    guarded([&] {
        if (sequential)
            d->handle.set_flags(lt::torrent_flags::sequential_download);
        else
            d->handle.unset_flags(lt::torrent_flags::sequential_download);
    });
}

void QtLtTorrent::setFilePriorities(const QList<int>& priorities)
{
    if (!isInSession())
        return;
    std::vector<lt::download_priority_t> list;
    for (int p : priorities)
        list.push_back(lt::download_priority_t(std::uint8_t(p)));
    guarded([&] { d->handle.prioritize_files(list); });
}

void QtLtTorrent::setPieceDeadlines(const QList<int>& pieces)
{
    if (!isInSession())
        return;
    guarded([&] {
        // The deadline is the position in the list, in milliseconds: the first piece gets 0, the
        // second 1, the third 2. The pieces are thus all urgent and requested in the order given.
        for (int i = 0; i < pieces.size(); ++i)
            d->handle.set_piece_deadline(lt::piece_index_t(pieces.at(i)), i);
    });
}

void QtLtTorrent::addTrackers(const QStringList& urls)
{
    // Unacceptable addresses are skipped, and each call is guarded by itself, so one that throws
    // does not keep the rest from being added.
    for (const QString& url : urls)
        if (isInSession() && QtLtUtils::isAcceptableTrackerUrl(url))
            guarded([&] { d->handle.add_tracker(lt::announce_entry(url.toStdString())); });
}

void QtLtTorrent::forceReannounce()
{
    if (isInSession())
        guarded([&] { d->handle.force_reannounce(); });
}

void QtLtTorrent::forceRecheck()
{
    if (isInSession())
        guarded([&] { d->handle.force_recheck(); });
}

// Returns at once; cacheFlushed() tells when the data has been written.
void QtLtTorrent::flushCache()
{
    if (isInSession())
        guarded([&] { d->handle.flush_cache(); });
}

QVariantList QtLtTorrent::trackers() const
{
    QVariantList list;
    if (!isInSession())
        return list;
    std::vector<lt::announce_entry> entries;
    guarded([&] { entries = d->handle.trackers(); });
    for (const lt::announce_entry& e : entries) {
        QString message;
        int status = 0;
        for (const auto& endpoint : e.endpoints)
            for (const auto& ih : endpoint.info_hashes) {
                // A tracker has an entry for each local endpoint and hash version, folded here
                // into one status: 0 for not contacted, 1 for a start announced, 2 for an error.
                // An error outweighs a success in either order, and the message is that of the
                // last error found.
                if (ih.last_error) {
                    message = QString::fromStdString(ih.last_error.message());
                    status = 2;
                } else if (status == 0 && ih.start_sent) {
                    status = 1;
                }
            }
        list.append(QVariantMap{{QStringLiteral("url"), QString::fromStdString(e.url)},
                                {QStringLiteral("status"), status},
                                {QStringLiteral("message"), message}});
    }
    return list;
}

// Gives 0 until the metadata is known; after that the index must be one of the torrent's files.
qint64 QtLtTorrent::fileOffset(int index) const
{
    return d->info ? d->info->files().file_offset(lt::file_index_t(index)) : 0;
}

// The result is 0 for unknown metadata, an index out of range or a file without a recorded time,
// so 0 cannot be told apart from a missing time.
qint64 QtLtTorrent::fileTime(int index) const
{
    if (!d->info || index < 0 || index >= d->info->files().num_files())
        return 0;
    return qint64(d->info->files().mtime(lt::file_index_t(index)));
}

qint64 QtLtTorrent::pieceLength() const
{
    return d->info ? d->info->piece_length() : 0;
}

// Called for each status update the session gets, about twice a second while the torrent changes.
// It fills m_status completely before emitting statusChanged(), so slots read one consistent
// snapshot.
void QtLtTorrent::handleStatus(const lt::torrent_status& st)
{
    m_status.checking = st.state == lt::torrent_status::checking_files ||
                        st.state == lt::torrent_status::checking_resume_data;
    m_status.allocating = false;
    m_status.finished = st.is_finished;
    m_status.hasMetadata = st.has_metadata;
    m_status.payloadDownRate = st.download_payload_rate;
    m_status.payloadUpRate = st.upload_payload_rate;
    m_status.downRate = st.download_rate;
    m_status.upRate = st.upload_rate;
    m_status.uploadedPayload = st.total_payload_upload;
    m_status.wanted = st.total_wanted;
    m_status.wantedDone = st.total_wanted_done;
    // During a check, progress is the checked fraction from 0 to 1: 0.25 of 4000000 bytes gives
    // 1000000. In other states it measures the download, so 0 is stored.
    m_status.checkedBytes = m_status.checking ? qint64(double(st.progress) * double(st.total)) : 0;
    m_status.totalSize = st.total;
    // The peer count includes the seeds, so 12 peers of which 5 are seeds are shown as 7 and 5.
    m_status.peers = st.num_peers - st.num_seeds;
    m_status.seeds = st.num_seeds;
    m_status.peersTotal = st.list_peers;
    m_status.seedsTotal = st.list_seeds;
    m_status.availability = st.distributed_copies;
    m_status.nextAnnounce = int(std::chrono::duration_cast<std::chrono::seconds>(st.next_announce).count());
    m_status.pieces.resize(st.pieces.size());
    for (int i = 0; i < st.pieces.size(); ++i)
        m_status.pieces.setBit(i, st.pieces.get_bit(lt::piece_index_t(i)));
    QtConnectionsMap connections;
    int uploading = 0;
    if (isInSession()) {
        std::vector<lt::peer_info> peers;
        guarded([&] { d->handle.get_peer_info(peers); });
        for (const lt::peer_info& p : peers) {
            // Peers with the same address and port share an entry, whose count goes up.
            connections[QtHostAndPort{QString::fromStdString(p.ip.address().to_string()), p.ip.port()}].count += 1;
            if (p.up_speed > 0)
                ++uploading;
        }
    }
    m_status.uploadingPeers = uploading;
    m_status.connections = connections;
    if (!d->info && st.has_metadata)
        d->info = st.torrent_file.lock();
    emit statusChanged();
}

// Expects alerts that the session has matched to this torrent. Apart from metadata, which is
// fetched here, it stores little and mostly passes the event on as a signal.
void QtLtTorrent::handleAlert(lt::alert* alert)
{
    if (auto* a = lt::alert_cast<lt::metadata_received_alert>(alert)) {
        std::shared_ptr<const lt::torrent_info> ti;
        guarded([&] { ti = a->handle.torrent_file(); });
        // Stays null if the handle threw or has no metadata, and then no signal is sent.
        if (ti) {
            d->info = ti;
            const auto section = ti->info_section();
            // The signal carries a complete torrent file built around the raw info section, which
            // can be stored and passed to add() later.
            emit metadataReceived(QtLtTorrentFileParser::torrentFromInfoSection(
                QByteArray(section.data(), qsizetype(section.size()))));
        }
    } else if (lt::alert_cast<lt::torrent_finished_alert>(alert)) {
        emit finished();
    } else if (lt::alert_cast<lt::cache_flushed_alert>(alert)) {
        emit cacheFlushed();
    } else if (auto* a = lt::alert_cast<lt::file_renamed_alert>(alert)) {
        emit fileRenamed(int(static_cast<int>(a->index)), QString::fromUtf8(a->new_name()));
    } else if (auto* a = lt::alert_cast<lt::file_rename_failed_alert>(alert)) {
        emit failed(QtLtUtils::ltError(a->error, OMX_SOURCE));
    } else if (auto* a = lt::alert_cast<lt::save_resume_data_alert>(alert)) {
        const std::vector<char> buf = lt::write_resume_data_buf(a->params);
        // Kept as a member, because removed() hands it out after the torrent has left the session.
        m_lastResume = QByteArray(buf.data(), qsizetype(buf.size()));
        // In a removal this is the answer that remove() was waiting for, and the data is delivered
        // with removed() instead.
        if (m_removing)
            removeFromSession();
        else
            emit resumeDataSaved(m_lastResume);
    } else if (lt::alert_cast<lt::save_resume_data_failed_alert>(alert)) {
        // A failed save must not hold up the removal; removed() then carries the resume data of
        // the last save that worked, if there was one.
        if (m_removing)
            removeFromSession();
    } else if (lt::alert_cast<lt::torrent_removed_alert>(alert)) {
        // The state is reset before the signal, so that a slot may call add() on this object
        // again. If this was the last torrent, the session's lastTorrentLeft() is emitted before
        // removed().
        d->handle = lt::torrent_handle();
        m_removing = false;
        m_session->unregisterTorrent(this);
        emit removed(m_lastResume);
    } else if (auto* a = lt::alert_cast<lt::peer_connect_alert>(alert)) {
        if (m_connectionsLogged < kConnectionsLogged) {
            ++m_connectionsLogged;
            OMX_LOG_DEFAULT << "[QtLtTorrent]: peer connection: " << endpointText(a->endpoint) << " over "
                            << socketTypeText(a->socket_type)
                            << (a->direction == lt::peer_connect_alert::direction_t::out ? ", outgoing" : ", incoming");
        }
    } else if (auto* a = lt::alert_cast<lt::peer_disconnected_alert>(alert)) {
        // Disconnects that happened while connecting count as failed attempts. They have a counter
        // of their own, so they do not use up the log lines for successful connections.
        if (a->op == lt::operation_t::connect && m_failedAttemptsLogged < kConnectionsLogged) {
            ++m_failedAttemptsLogged;
            OMX_LOG_DEFAULT << "[QtLtTorrent]: connection attempt to " << endpointText(a->endpoint) << " over "
                            << socketTypeText(a->socket_type) << " failed: " << QString::fromStdString(a->error.message());
        }
    } else if (auto* a = lt::alert_cast<lt::file_error_alert>(alert)) {
        emit failed(QtLtUtils::ltError(a->error, OMX_SOURCE, QString::fromUtf8(a->filename())));
    } else if (auto* a = lt::alert_cast<lt::torrent_error_alert>(alert)) {
        emit failed(QtLtUtils::ltError(a->error, OMX_SOURCE, QString::fromUtf8(a->filename())));
    }
}
