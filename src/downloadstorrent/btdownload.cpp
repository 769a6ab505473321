/*
 * Carries one torrent download through runs: doCommand() starts a run, endRun() closes it. A run
 * gets torrent bytes or a magnet link from the record or its source, then either ends with the
 * record filled in (a query) or adds the torrent to the session and follows its status signals.
 * Once the selected files are complete, a chain of cache flush, data flush, renames and folder
 * flush leads to finishComplete(). Stopping is asynchronous: stopRun() keeps the error, and
 * endRun() follows when the web download or torrent has let go. m_info is the record the steps
 * share; m_ltIndexes maps its files to libtorrent's file numbers.
 */
#include "btdownload.h"

#include <QSet>
#include "fs/qt/qtuserfilemode.h"
#include "btdownloadfileops.h"
#include "btfinishflushjob.h"
#include "downloadstorrentexportedutils.h"
#include "inet/qt/download/abstractdownloadsourcerefusal.h"
#include "inet/qt/download/abstractdownloadssimplefactory.h"
#include "inet/qt/download/abstractnetworkaccesschief.h"
#include "qtapplogstream.h"
#include "qtltsession.h"
#include "qtlttorrent.h"
#include "qtlttorrentfileparser.h"
#include "qtltutils.h"

#include <QDir>
#include <QFile>

#include "inet/qt/download/shortbloburlsmanager.h"
#include <QFileInfo>
#include <QThread>
#include <cerrno>
#include <system_error>
#include <unistd.h>

const QString BtDownload::ModuleUid = QStringLiteral("downloadstorrent");

namespace {

// Set again after each outside write to the record (setInfo, updateInfoFields,
// setupBySourceDownload), so flags from a caller cannot clear them.
constexpr quint64 kAlwaysFlags = AbstractDownloadPersistentInfo::FlagHasPostFinishedTasks |
                                 AbstractDownloadPersistentInfo::FlagSupportsSequentialDownload;
// Either this flag or kPlayAsap in the record makes the torrent download sequentially.
constexpr quint64 kSequentialOn = 0x2000;
constexpr quint64 kPlayAsap = AbstractDownloadPersistentInfo::FlagEnableMediaDownloadToPlayAsap;
// While this is set, seedingAllowed() is false and a completed transfer ends its run instead of
// staying to upload.
constexpr quint64 kPostFinishedTasksDisabled = 0x10000;
// Least time between two periodic resume saves. It is tested when a status arrives, so the real
// gap can be longer.
constexpr int kResumeSaveIntervalMs = 60000;
// The two task values are bits that currentTasks() returns beside AdtTransfer, so they must not
// overlap with it.
constexpr quint64 kTaskUpload = 2;
constexpr quint64 kTaskCheck = 4;

// Keys into m_info.resumeData. What is stored there outlives the run, and obtainTorrent() looks at
// the torrent bytes before it looks at the source URL.
const QString kTorrentKey = QStringLiteral("btTorrent");
const QString kResumeKey = QStringLiteral("btResume");
const QString kMagnetKey = QStringLiteral("btMagnet");
const QString kTrackersKey = QStringLiteral("btTrackers");

// Tells which sources need a separate web download; magnet links, local files and blob URLs have
// their own branches in obtainTorrent().
bool isWebSource(const QUrl& url)
{
    static const QStringList schemes = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"),
                                        QStringLiteral("ftps"), QStringLiteral("sftp")};
    return url.isValid() && schemes.contains(url.scheme().toLower());
}

// Turns both forms of "no limit" into 0: values of zero or less, and values from 2^62 up. A limit
// of 500000 stays 500000, the largest qint64 becomes 0.
qint64 effectiveLimit(qint64 limit)
{
    return limit <= 0 || limit >= (qint64(1) << 62) ? 0 : limit;
}

// The folder must exist and take files; libtorrent would only say so at the first piece.
AbstractError prepareSaveFolder(const QString& path)
{
    const QFileInfo fi(path);
    if (fi.exists() && !fi.isDir())
        return QtLtUtils::sessionError(QtLtUtils::BadSavePath, OMX_SOURCE, path);
    if (!fi.exists() && !QtUserFileMode::makeUserPath(path)) {
        // errno can still be 0 after a failure, and an error_code of 0 means success, so EACCES
        // takes its place.
        const int err = errno ? errno : EACCES;
        return QtLtUtils::ltError(std::error_code(err, std::system_category()), OMX_SOURCE, path);
    }
    // Making files in a folder takes both the write and the search permission, so both are asked
    // for.
    if (::access(QFile::encodeName(path).constData(), W_OK | X_OK) != 0)
        return QtLtUtils::ltError(std::error_code(errno, std::system_category()), OMX_SOURCE, path);
    return {};
}

} // namespace

BtDownload::BtDownload(qint64 id, QObject* parent) : AbstractDownload(id, parent)
{
    // Bounds a magnet query's wait for metadata to one minute. On expiry the torrent is removed
    // without m_stopping being set, so onTorrentRemoved() ends the run with no error.
    m_metadataTimer.setSingleShot(true);
    m_metadataTimer.setInterval(60000);
    connect(&m_metadataTimer, &QTimer::timeout, this, [this] {
        // The builder goes on without files; the first start completes them.
        if (m_running && m_kind == QueryRun && m_torrent)
            m_torrent->remove(false);
    });
}

BtDownload::~BtDownload() = default;

void BtDownload::setServices(QtLtSession* session, const QWeakPointer<AbstractDownloadsSimpleFactory>& factory,
                             const QSharedPointer<AbstractNetworkAccessChief>& nac)
{
    m_session = session;
    // Held weakly and locked when fetchFromWeb() needs it, so a download does not keep the factory
    // alive.
    m_factory = factory;
    m_nac = nac;
    if (m_nac)
        m_networkSettings = m_nac->networkSettings();
}

// Replaces the whole record, and so is refused during a run, whose torrent and index map were
// built from the old one.
bool BtDownload::setInfo(const AbstractDownloadPersistentInfo& info)
{
    if (m_running)
        return false;
    m_info = info;
    m_info.moduleUid = ModuleUid;
    m_info.flags |= kAlwaysFlags;
    m_info.supportedOptions = 0;
    if (m_info.resumeSupport == 0)
        m_info.resumeSupport = 1;
    // The new record may describe another torrent. The map is filled again when torrent bytes are
    // parsed.
    m_ltIndexes.clear();
    return true;
}

bool BtDownload::updateInfoFields(const AbstractDownloadPersistentInfo& info, qint64 fields, BitFlagsUpdateMode mode)
{
    // The torrent of a run was added with these values; changing them under it would leave the
    // record pointing at other files than the ones being written.
    constexpr qint64 lockedWhileRunning =
        AbstractDownloadPersistentInfo::Destination | AbstractDownloadPersistentInfo::FilesPaths |
        AbstractDownloadPersistentInfo::SourceUrl | AbstractDownloadPersistentInfo::Source;
    if (m_running && (fields == AbstractDownloadPersistentInfo::AllFields || (fields & lockedWhileRunning)))
        return false;
    const bool changedAny = m_info.updateFields(info, fields, mode);
    m_info.moduleUid = ModuleUid;
    m_info.flags |= kAlwaysFlags;
    // Only a transfer that is not stopping passes changes on to its torrent. In other states they
    // stay in the record, where startTransfer() reads them.
    if (m_running && m_kind == TransferRun && m_torrent && !m_stopping) {
        if (fields & AbstractDownloadPersistentInfo::FilesPriorities)
            applyPriorities();
        if (fields & AbstractDownloadPersistentInfo::Flags) {
            m_torrent->setSequential(m_info.flags & (kSequentialOn | kPlayAsap));
            // A play file already waiting for its pieces is left alone, so an unrelated flag
            // change does not choose again.
            if ((m_info.flags & kPlayAsap) && m_playFile < 0)
                preparePlay();
            // A finished transfer stays in its run only to seed. If the new flags forbid that, the
            // run ends without an error.
            if (m_info.isFinished() && !seedingAllowed())
                stopRun(AbstractError());
        }
    }
    if (changedAny)
        emit changed(true);
    return true;
}

// The thread is kept for the finish chain, which hands it to BtFinishFlushJob for the data and the
// folder flush.
bool BtDownload::setWritersThread(QThread* thread)
{
    // libtorrent's own disk threads write the data.
    m_writersThread = thread;
    return true;
}

bool BtDownload::setupBySourceDownload(QSharedPointer<AbstractDownload> source)
{
    if (!source)
        return false;
    setupGenericFieldsBySourceDownload(source->info(), m_info);
    m_info.moduleUid = ModuleUid;
    m_info.flags |= kAlwaysFlags;
    return true;
}

// Returns a set of task bits. Checking is reported alone; otherwise transfer and upload can be
// combined, so an unfinished torrent with uploading peers gives AdtTransfer | 2 and a finished one
// gives 2.
quint64 BtDownload::currentTasks() const
{
    if (!m_running || m_stopping || !m_torrent)
        return 0;
    const auto& st = m_torrent->status();
    if (st.checking)
        return kTaskCheck;
    quint64 tasks = 0;
    // Before the metadata is in, the files are unknown, so a magnet link counts as transferring
    // whatever its finished flag says.
    if (!st.finished || !st.hasMetadata)
        tasks |= AdtTransfer;
    if (m_kind == TransferRun && (st.uploadingPeers > 0 || st.payloadUpRate > 0))
        tasks |= kTaskUpload;
    return tasks;
}

AbstractDownload::TasksProgress BtDownload::tasksProgress()
{
    TasksProgress progress;
    if (!m_running)
        return progress;
    // Transfer progress is computed from the record's files, checking progress below from the
    // torrent's own counters, so the two totals need not agree.
    progress.insert(AdtTransfer, {m_info.bytesDownloaded(true), m_info.totalSize(true, false, false)});
    if (m_torrent && m_torrent->status().checking)
        progress.insert(AbstractDownloadTask(kTaskCheck),
                        {m_torrent->status().checkedBytes, m_torrent->status().totalSize});
    return progress;
}

// The first four entries come from the record and are present at any time. The live ones need a
// running torrent, so a caller must cope with missing keys.
QMap<QString, QVariant> BtDownload::details() const
{
    QMap<QString, QVariant> map;
    map.insert(QStringLiteral("infoHash"), m_info.rarelySet->guid.guid);
    map.insert(QStringLiteral("sequential"), bool(m_info.flags & kSequentialOn));
    map.insert(QStringLiteral("uploaded"), m_info.tbu2c);
    map.insert(QStringLiteral("ratio"), m_info.uploadRatio());
    if (m_torrent && m_running) {
        const auto& st = m_torrent->status();
        map.insert(QStringLiteral("peers"), st.peers);
        map.insert(QStringLiteral("seeds"), st.seeds);
        map.insert(QStringLiteral("peersTotal"), st.peersTotal);
        map.insert(QStringLiteral("seedsTotal"), st.seedsTotal);
        map.insert(QStringLiteral("availability"), st.availability);
        map.insert(QStringLiteral("pieces"), int(st.pieces.size()));
        map.insert(QStringLiteral("pieceSize"), m_torrent->pieceLength());
        map.insert(QStringLiteral("nextAnnounce"), st.nextAnnounce);
        map.insert(QStringLiteral("trackers"), m_torrent->trackers());
    }
    return map;
}

qint64 BtDownload::speed(NetworkTrafficDirection direction, bool payloadOnly) const
{
    if (!m_running || !m_torrent)
        return 0;
    const auto& st = m_torrent->status();
    // Direction value 1 selects the upload rates; every other value gets the download rates.
    if (direction == NetworkTrafficDirection(1))
        return payloadOnly ? st.payloadUpRate : st.upRate;
    return payloadOnly ? st.payloadDownRate : st.downRate;
}

void BtDownload::setNetworkSettings(const AbstractNetworkConsumerSettings& settings)
{
    m_networkSettings = settings;
}

void BtDownload::setNetworkUsageSettings(const NetworkUsageSettings& settings)
{
    // One negative value rejects the whole set, and the earlier limits stay in force.
    if (settings.maxDownloadSpeed < 0 || settings.maxUploadSpeed < 0 || settings.maxConnections < 0 ||
        settings.maxConnectionsPerServer < 0)
        return;
    m_usage = settings;
    // A live torrent takes new limits at once; otherwise startTransfer() reads them from m_usage
    // when it adds one.
    if (m_torrent)
        m_torrent->setLimits(effectiveLimit(m_usage.maxDownloadSpeed), effectiveLimit(m_usage.maxUploadSpeed));
}

void BtDownload::clearLastError()
{
    m_info.lastError = AbstractError();
    m_info.lastErrorTime = QDateTime();
}

void BtDownload::doCommand(AbstractDownloadCommand cmd)
{
    // A call from another thread is queued to this object's thread, so the run state is not
    // changed from two threads. The caller returns before the command has been carried out.
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(this, [=, this] { doCommand(cmd); }, Qt::QueuedConnection);
        return;
    }
    switch (cmd) {
    case AdcQueryInfo:
    case AdcQueryInfo2:
        if (!m_running)
            startRun(cmd == AdcQueryInfo ? QueryRun : MinimalQueryRun);
        break;
    case AdcStart:
        if (!m_running)
            startRun(TransferRun);
        break;
    case AdcRestart:
        if (!m_running) {
            // startRun() does not reset this. It stays set until startTransfer() has added a
            // torrent, so a start that fails earlier leaves the recheck for the next one.
            m_recheck = true;
            startRun(TransferRun);
        }
        break;
    case AdcStop:
        if (m_running)
            stopRun(genericErrorFromSource(OMX_SOURCE));
        break;
    default:
        break;
    }
}

void BtDownload::doCustomCommand(const QVariant& cmd, const QVariant& data)
{
    const QString name = cmd.toString();
    if (name == QLatin1String("addTrackers")) {
        // The record's list, not the torrent's, decides what is new, so trackers can be added
        // while nothing runs.
        QStringList trackers = m_info.resumeData.value(kTrackersKey).toStringList();
        QStringList added;
        for (const QString& url : data.toStringList()) {
            const QString t = url.trimmed();
            // The list grows inside the loop, so an address given twice in one call is added once.
            if (QtLtUtils::isAcceptableTrackerUrl(t) && !trackers.contains(t)) {
                trackers.append(t);
                added.append(t);
            }
        }
        if (added.isEmpty())
            return;
        // Kept in the record because queryMagnet() and startTransfer() pass this list along each
        // time they add a torrent.
        m_info.resumeData.insert(kTrackersKey, trackers);
        if (m_torrent)
            m_torrent->addTrackers(added);
        emit changed(true);
    } else if (name == QLatin1String("forceReannounce") && m_torrent) {
        m_torrent->forceReannounce();
    } else if (name == QLatin1String("forceRecheck") && m_torrent) {
        m_torrent->forceRecheck();
    }
}

// Clears what an earlier run left behind, then queues obtainTorrent(). Listeners thus see
// running(true) before any result, even when the run fails at its first step.
void BtDownload::startRun(RunKind kind)
{
    m_kind = kind;
    m_running = true;
    m_stopping = false;
    setSourceRecognised(this, false);
    m_completeHandled = false;
    m_readdAfterRemove = false;
    m_pendingRenames = 0;
    m_finishStep = NoFinish;
    // A flush job of an earlier run may still answer. It carries the old turn number, and
    // finishGoesOn() drops it.
    ++m_finishTurn;
    m_endError = AbstractError();
    // onStatus() adds the torrent's uploaded payload to this base: 1000 bytes before the run and
    // 300 reported give 1300, however often a status arrives.
    m_tbu2cBase = m_info.tbu2c;
    if (logs())
        OMX_LOG_DEFAULT << logHeader() << "run " << int(kind);
    emit running(true);
    QMetaObject::invokeMethod(this, &BtDownload::obtainTorrent, Qt::QueuedConnection);
}

// Takes the first source that fits, in the order stored bytes, magnet link, local file, web, blob.
// Anything else ends the run with an error.
void BtDownload::obtainTorrent()
{
    if (!m_running || m_stopping)
        return;
    // Bytes from an earlier run win over the URL, so a restart needs neither the source file nor
    // the network.
    const QByteArray stored = m_info.resumeData.value(kTorrentKey).toByteArray();
    if (!stored.isEmpty()) {
        onTorrentBytes(stored);
        return;
    }
    const QUrl& url = m_info.source.url;
    if (QtLtUtils::isSupportedMagnet(url)) {
        const QString magnet = url.toString(QUrl::FullyEncoded);
        // Stored first, since queryMagnet() and startTransfer() read the link from the record and
        // not from the source.
        m_info.resumeData.insert(kMagnetKey, magnet);
        AbstractError ignored;
        // An error here does not end the run: the link stored above is enough to go on with.
        DownloadsTorrentExportedUtils::adjustBtDownloadInfo(m_info, magnet, {}, {}, &ignored);
        // A minimal query is content with what the link itself says and adds no torrent. A full
        // query must wait for the metadata.
        if (m_kind == MinimalQueryRun)
            endRun(AbstractError());
        else if (m_kind == QueryRun)
            queryMagnet();
        else
            startTransfer();
        return;
    }
    if (url.isLocalFile()) {
        readLocalFile();
        return;
    }
    if (isWebSource(url)) {
        // A minimal query makes no web request and ends with the record as it is. Local files and
        // blobs are parsed even for a minimal query.
        if (m_kind == MinimalQueryRun)
            endRun(AbstractError());
        else
            fetchFromWeb();
        return;
    }
    if (url.scheme() == QLatin1String("blob")) {
        // The store's key is the URL exactly as it made it.
        ShortBlobUrlsManager::Entry entry;
        if (!m_shortBlobs || !m_shortBlobs->entry(url.toString(QUrl::FullyEncoded), entry)) {
            endRun(QtLtUtils::sessionError(QtLtUtils::BlobMissing, OMX_SOURCE, url.toString()));
            return;
        }
        if (entry.data.size() > QtLtUtils::MaxTorrentDataSize) {
            endRun(QtLtUtils::sessionError(QtLtUtils::UnparsableOrUnsafe, OMX_SOURCE,
                                           QStringLiteral("Torrent file too large")));
            return;
        }
        onTorrentBytes(entry.data);
        return;
    }
    endRun(QtLtUtils::sessionError(QtLtUtils::UnparsableOrUnsafe, OMX_SOURCE, QStringLiteral("Unsupported source")));
}

void BtDownload::readLocalFile()
{
    QFile file(m_info.source.url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly)) {
        endRun(qtFileError(file, OMX_SOURCE));
        return;
    }
    if (file.size() > QtLtUtils::MaxTorrentDataSize) {
        endRun(QtLtUtils::sessionError(QtLtUtils::UnparsableOrUnsafe, OMX_SOURCE,
                                       QStringLiteral("Torrent file too large")));
        return;
    }
    // The read has its own bound because size() can be 0 for special files, and a file can grow
    // after the check. The extra byte keeps longer data distinct from data of exactly the greatest
    // size.
    onTorrentBytes(file.read(QtLtUtils::MaxTorrentDataSize + 1));
}

// Fetches the torrent through a second download that writes to memory. Two connections watch it:
// one limits the size and asks for a probe of the first bytes, the other passes its end to
// onWebFetchEnded().
void BtDownload::fetchFromWeb()
{
    const auto factory = m_factory.lock();
    if (!factory) {
        endRun(QtLtUtils::sessionError(QtLtUtils::FetchFailed, OMX_SOURCE,
                                       QStringLiteral("Web downloads are not available")));
        return;
    }
    AbstractDownloadPersistentInfo record;
    record.source = m_info.source;
    // With a memory destination the bytes end up in the record's destination.data, where
    // onWebFetchEnded() reads them.
    record.destination.type = DdtMemory;
    record.flags = AbstractDownloadPersistentInfo::FlagNoLogLines;
    record.rarelySet.edit().userAgent = m_info.rarelySet->userAgent;
    AbstractError error;
    m_web = factory->createDownload(true, record, &error, QStringLiteral("downloadsweb"), -1, nullptr);
    if (!m_web) {
        endRun(QtLtUtils::sessionError(QtLtUtils::FetchFailed, OMX_SOURCE, QString::fromStdString(error.description)));
        return;
    }
    m_webProbing = false;
    m_webProbed = false;
    connect(m_web.get(), &AbstractNetworkConsumer::progressChanged, this, [this](qlonglong done, qlonglong total) {
        // After the probe has asked for a stop, more progress can still arrive and must not ask
        // again.
        if (m_stopping || m_webProbing)
            return;
        // The announced total is tested as well as the bytes received, so a resource that declares
        // too large a size is dropped early. A negative total means the size is not known.
        if (done > QtLtUtils::MaxTorrentDataSize || total > QtLtUtils::MaxTorrentDataSize) {
            stopRun(QtLtUtils::sessionError(QtLtUtils::UnparsableOrUnsafe, OMX_SOURCE,
                                            QStringLiteral("Torrent data too large")));
        } else if (!m_webProbed && done > 0 && (total < 0 || done < total)) {
            // A resource that is still coming may be anything (the engine offers
            // every small octet stream); its first bytes tell long before its end.
            m_webProbing = true;
            m_web->doCommand(AdcStop);
        }
    });
    connect(m_web.get(), &AbstractDownload::running, this, [this](bool running) {
        // Queued, so the web download is not restarted or given up from inside its own signal.
        if (!running)
            QMetaObject::invokeMethod(this, &BtDownload::onWebFetchEnded, Qt::QueuedConnection);
    });
    m_web->doCommand(AdcStart);
}

// Can run twice for one fetch. With 10 of 5000 bytes received, the probe stops the download and
// the first call looks at the first two bytes; if they fit, it starts again and the second call
// parses the whole.
void BtDownload::onWebFetchEnded()
{
    if (!m_web)
        return;
    // If the run is being stopped, the probe no longer matters and the call goes on to the ending
    // below.
    if (m_webProbing && !m_stopping) {
        m_webProbing = false;
        // Set before the restart, so the progress that follows does not cause a second probe.
        m_webProbed = true;
        if (QtLtUtils::mayBeginTorrentData(m_web->info().destination.data.left(2))) {
            // Go on from what came; the web download resumes where it can.
            m_web->doCommand(AdcStart);
            return;
        }
        m_web.release()->deleteLater();
        endRun(QtLtUtils::sessionError(QtLtUtils::UnparsableOrUnsafe, OMX_SOURCE,
                                       QStringLiteral("Not torrent data")));
        return;
    }
    // A copy, because the web download is given up on the next line while its data and error are
    // still needed.
    const AbstractDownloadPersistentInfo web = m_web->info();
    m_web.release()->deleteLater();
    // stopRun() left the ending to this call. m_endError holds its reason, such as a stop command
    // or the size limit.
    if (m_stopping) {
        endRun(m_endError);
        return;
    }
    if (web.lastError->isError()) {
        QString text = QString::fromStdString(web.lastError->description);
        if (text.isEmpty())
            text = errorToText(web.lastError);
        endRun(QtLtUtils::sessionError(QtLtUtils::FetchFailed, OMX_SOURCE, text));
        return;
    }
    onTorrentBytes(web.destination.data);
}

// The common end of the stored, local, web and blob routes. Bytes that do not parse end the run
// before the record is touched.
void BtDownload::onTorrentBytes(const QByteArray& bytes)
{
    QtLtParsedTorrent parsed;
    AbstractError error;
    if (!QtLtTorrentFileParser::parse(bytes, parsed, &error)) {
        if (logs())
            OMX_LOG_DEFAULT << logHeader() << "torrent refused: " << QString::fromStdString(error.description);
        endRun(error);
        return;
    }
    // A torrent: a failure from here on is this download's, not a file for the web download.
    setSourceRecognised(this, true);
    QtLtTorrentFileParser::fillRecord(m_info, parsed);
    // Entry i is libtorrent's number for record file i. The two differ where the torrent has pad
    // files: for a, a pad file and b the list is 0, 2.
    m_ltIndexes = parsed.fileIndexes;
    emit changed(true);
    if (m_kind == TransferRun)
        startTransfer();
    else
        endRun(AbstractError());
}

// Adds the magnet link for its metadata only. The run then ends by way of onMetadata() or the
// timer, both of which remove the torrent.
void BtDownload::queryMagnet()
{
    m_torrent = std::make_unique<QtLtTorrent>(m_session.data());
    QtLtTorrent::AddParams params;
    params.magnet = m_info.resumeData.value(kMagnetKey).toString();
    // libtorrent still makes the empty files and their folders once the
    // metadata is in: they land in a folder of the query's own, not in the
    // user's temporary folder.
    m_queryFolder = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("vlt-magnet-XXXXXX")));
    params.savePath = m_queryFolder->isValid() ? m_queryFolder->path() : QDir::tempPath();
    params.metadataOnly = true;
    params.trackers = m_info.resumeData.value(kTrackersKey).toStringList() +
                      (m_session ? m_session->trackerList() : QStringList());
    AbstractError error;
    // Connected before add(), so a signal sent while the torrent is being added is not lost.
    connectTorrent();
    if (!m_torrent->add(params, &error)) {
        m_torrent.reset();
        endRun(error);
        return;
    }
    m_metadataTimer.start();
}

void BtDownload::connectTorrent()
{
    QtLtTorrent* t = m_torrent.get();
    connect(t, &QtLtTorrent::statusChanged, this, &BtDownload::onStatus);
    connect(t, &QtLtTorrent::metadataReceived, this, &BtDownload::onMetadata);
    connect(t, &QtLtTorrent::fileRenamed, this, &BtDownload::onFileRenamed);
    connect(t, &QtLtTorrent::cacheFlushed, this, &BtDownload::onCacheFlushed);
    connect(t, &QtLtTorrent::removed, this, &BtDownload::onTorrentRemoved);
    connect(t, &QtLtTorrent::resumeDataSaved, this, [this](const QByteArray& data) {
        m_info.resumeData.insert(kResumeKey, data);
        emit changed(false);
    });
    connect(t, &QtLtTorrent::failed, this, [this](const AbstractError& error) {
        if (logs())
            OMX_LOG_DEFAULT << logHeader() << "torrent error: " << QString::fromStdString(error.description);
        // An error during a stop is only logged: removal is already under way, and the first
        // reason is the one the run ends with.
        if (m_running && !m_stopping)
            stopRun(error);
    });
}

void BtDownload::onMetadata(const QByteArray& torrent)
{
    QtLtParsedTorrent parsed;
    AbstractError error;
    if (!QtLtTorrentFileParser::parse(torrent, parsed, &error)) {
        // Metadata that does not parse ends the run through stopRun(), because the torrent is
        // still in the session and has to be removed first.
        stopRun(error);
        return;
    }
    QtLtTorrentFileParser::fillRecord(m_info, parsed);
    m_ltIndexes = parsed.fileIndexes;
    emit changed(true);
    m_metadataTimer.stop();
    // A query ends here; a start is added again with the record's names and priorities.
    if (m_kind == TransferRun)
        m_readdAfterRemove = true;
    // onTorrentRemoved() takes over from here: it calls startTransfer() for a transfer and
    // endRun() for a query.
    m_torrent->remove(m_kind == TransferRun);
}

// A magnet transfer comes here twice: first with the link alone, then, after onMetadata(), with
// torrent bytes, names and priorities. Every check that fails ends the run before a torrent object
// exists.
void BtDownload::startTransfer()
{
    if (!m_session || !m_session->ensureStarted()) {
        endRun(QtLtUtils::sessionError(QtLtUtils::SessionUnavailable, OMX_SOURCE));
        return;
    }
    if (m_info.destination.type != DdtFolder || m_info.destination.path.isEmpty()) {
        endRun(QtLtUtils::sessionError(QtLtUtils::BadSavePath, OMX_SOURCE, m_info.destination.path));
        return;
    }
    const AbstractError folderError = prepareSaveFolder(m_info.destination.path);
    if (folderError.isError()) {
        endRun(folderError);
        return;
    }
    QtLtTorrent::AddParams params;
    params.torrent = m_info.resumeData.value(kTorrentKey).toByteArray();
    params.magnet = m_info.resumeData.value(kMagnetKey).toString();
    params.resume = m_info.resumeData.value(kResumeKey).toByteArray();
    params.savePath = m_info.destination.path;
    params.sequential = m_info.flags & (kSequentialOn | kPlayAsap);
    params.downloadLimit = effectiveLimit(m_usage.maxDownloadSpeed);
    params.uploadLimit = effectiveLimit(m_usage.maxUploadSpeed);
    params.trackers = m_info.resumeData.value(kTrackersKey).toStringList() + m_session->trackerList();
    if (!params.torrent.isEmpty()) {
        QtLtParsedTorrent parsed;
        AbstractError error;
        if (!QtLtTorrentFileParser::parse(params.torrent, parsed, &error)) {
            endRun(error);
            return;
        }
        // The loop below pairs record files with parsed indexes by position, so a record with
        // another number of files is filled again first.
        if (m_info.files.size() != parsed.paths.size())
            QtLtTorrentFileParser::fillRecord(m_info, parsed);
        m_ltIndexes = parsed.fileIndexes;
        // Must come before the renames are collected below, since nameOnDisk() is what they pass
        // on.
        if (BtDownloadFileOps::applyDiskNames(m_info, m_settings.partialDownloadFileSuffix))
            emit changed(true);
        // Every file, pad files included, gets a priority.
        QList<int> priorities(parsed.info ? int(parsed.fileIndexes.isEmpty() ? 0 : parsed.fileIndexes.last() + 1) : 0,
                              4);
        for (qsizetype i = 0; i < m_info.files.size(); ++i) {
            const int index = m_ltIndexes.at(i);
            // Given along with the torrent, so the files go by their names on disk from the start
            // and not by those in the torrent.
            params.renames.insert(index, m_info.files.at(i).nameOnDisk());
            priorities[index] = DownloadsTorrentExportedUtils::ltPriority(m_info.files.at(i).priority);
        }
        params.priorities = priorities;
    }
    m_torrent = std::make_unique<QtLtTorrent>(m_session.data());
    connectTorrent();
    AbstractError error;
    if (!m_torrent->add(params, &error)) {
        m_torrent.reset();
        endRun(error);
        return;
    }
    // Cleared only once the torrent has been added, so a failed start does not lose the request.
    if (m_recheck) {
        m_recheck = false;
        m_torrent->forceRecheck();
    }
    // Needs the torrent for file offsets and piece length, so it cannot come before add().
    preparePlay();
    m_lastResumeSave.start();
}

// Passes changed priorities to the live torrent, moves files whose disk name depends on them, and
// reopens a finished record when an incomplete file is now wanted.
void BtDownload::applyPriorities()
{
    // Before the metadata is in, indexes and files do not match up. The priorities stay in the
    // record for startTransfer().
    if (!m_torrent || m_ltIndexes.size() != m_info.files.size())
        return;
    QList<int> priorities(m_ltIndexes.isEmpty() ? 0 : m_ltIndexes.last() + 1, 4);
    for (qsizetype i = 0; i < m_info.files.size(); ++i)
        priorities[m_ltIndexes.at(i)] = DownloadsTorrentExportedUtils::ltPriority(m_info.files.at(i).priority);
    m_torrent->setFilePriorities(priorities);
    // Files set to 0 move under ".unwanted", files set back move out.
    for (qsizetype i = 0; i < m_info.files.size(); ++i) {
        const QString before = m_info.files.at(i).nameOnDisk();
        const QString wanted = BtDownloadFileOps::diskName(m_info.files.at(i), m_settings.partialDownloadFileSuffix);
        if (before != wanted) {
            m_torrent->renameFile(m_ltIndexes.at(i), wanted);
            // Set ahead of libtorrent's answer; onFileRenamed() sets it again from the path
            // reported. An empty tmpPath means the file has its final name.
            m_info.files[i].tmpPath = wanted == m_info.files.at(i).path ? QString() : wanted;
        }
    }
    if (m_info.isFinished() && m_info.selectedFilesCount() > 0) {
        for (const auto& f : std::as_const(m_info.files))
            if (f.isSelected() && !f.isComplete()) {
                // One selected, incomplete file is enough. Clearing m_completeHandled lets
                // onStatus() detect completion anew, and the new turn makes flush answers still on
                // their way void.
                m_info.setFinished(false, true);
                m_completeHandled = false;
                m_finishStep = NoFinish;
                ++m_finishTurn;
                break;
            }
    }
}

// Carries each status into the record: file sections, uploaded bytes, connections and play state.
// It also drives the periodic resume save and notices completion.
void BtDownload::onStatus()
{
    if (!m_torrent || !m_running)
        return;
    const auto& st = m_torrent->status();
    bool progressed = false;
    // Sections can be computed only when the piece layout is known and every record file has its
    // index.
    if (m_kind == TransferRun && st.hasMetadata && m_ltIndexes.size() == m_info.files.size()) {
        for (qsizetype i = 0; i < m_info.files.size(); ++i) {
            AbstractDownloadFileInfo& file = m_info.files[i];
            if (BtDownloadFileOps::updateSections(file, m_torrent->fileOffset(m_ltIndexes.at(i)),
                                                  m_torrent->pieceLength(), st.pieces))
                progressed = true;
            // The first finished bytes of a file are taken as proof that it exists on disk.
            if (file.doneBytes() > 0)
                file.flags |= AbstractDownloadFileInfo::FileCreated;
        }
    }
    const qint64 tbu2c = m_tbu2cBase + st.uploadedPayload;
    if (tbu2c != m_info.tbu2c) {
        m_info.tbu2c = tbu2c;
        progressed = true;
    }
    setConnections(st.connections);
    if (m_playFile >= 0 && m_kind == TransferRun)
        checkPlayReady(st.pieces);
    if (progressed) {
        emit progressChanged(m_info.bytesDownloaded(true), m_info.totalSize(true, false, false));
        emit changed(false);
    }
    // A query or a stopping run takes part in neither resume saves nor the finish chain.
    if (m_kind != TransferRun || m_stopping)
        return;
    if (m_lastResumeSave.elapsed() > kResumeSaveIntervalMs) {
        m_lastResumeSave.restart();
        m_torrent->saveResumeData();
    }
    // The torrent's finished flag is not enough: each selected file must also be complete in the
    // record. Unselected files do not count.
    if (!m_completeHandled && st.finished && st.hasMetadata && !st.checking) {
        bool complete = true;
        for (const auto& f : std::as_const(m_info.files))
            complete = complete && (!f.isSelected() || f.isComplete());
        if (complete)
            onDownloadComplete();
    }
}

// Starts the finish chain. The flag is set first, because further statuses arrive while the chain
// runs and would start it again. Data is flushed before the renames, so a final name is not given
// to a file whose data is not yet on disk.
void BtDownload::onDownloadComplete()
{
    m_completeHandled = true;
    ++m_finishTurn;
    m_finishStep = FinishCache;
    m_torrent->flushCache();
}

// Guards each step of the chain against late answers. With m_finishTurn at 5, a flush begun in
// turn 4 is ignored, as is an answer for a step already passed or one that comes during a stop.
bool BtDownload::finishGoesOn(quint64 turn, int step) const
{
    return turn == m_finishTurn && m_finishStep == step && m_running && !m_stopping && m_torrent;
}

void BtDownload::onCacheFlushed()
{
    // The signal carries no turn, so the step decides here: a cache flush outside the chain is
    // ignored.
    if (!finishGoesOn(m_finishTurn, FinishCache))
        return;
    if (logs())
        OMX_LOG_DEFAULT << logHeader() << "cache flushed";
    m_finishStep = FinishData;
    // Captured by value, so the answer is compared with the turn in which the flush was asked for.
    const quint64 turn = m_finishTurn;
    BtFinishFlushJob::flushFiles(m_writersThread, finishFiles(), this,
                                 [this, turn](const AbstractError& error) { onFinishDataFlushed(turn, error); });
}

void BtDownload::onFinishDataFlushed(quint64 turn, const AbstractError& error)
{
    if (!finishGoesOn(turn, FinishData))
        return;
    if (error.isError()) {
        // Not on the disk: the record must not say finished.
        m_finishStep = NoFinish;
        stopRun(error);
        return;
    }
    if (logs())
        OMX_LOG_DEFAULT << logHeader() << "data flushed";
    // Set before the requests below, since onFileRenamed() counts answers only in this step.
    m_finishStep = FinishRenames;
    m_pendingRenames = 0;
    for (qsizetype i = 0; i < m_info.files.size(); ++i) {
        const AbstractDownloadFileInfo& file = m_info.files.at(i);
        // A selected file with a non-empty tmpPath is still under its temporary name and has to
        // move to its final path.
        if (file.isSelected() && !file.tmpPath.isEmpty()) {
            ++m_pendingRenames;
            m_torrent->renameFile(m_ltIndexes.at(i), file.path);
        }
    }
    // With nothing to rename, no fileRenamed signal will come to continue the chain.
    if (m_pendingRenames == 0)
        flushFinishFolders();
}

void BtDownload::onFileRenamed(int ltIndex, const QString& path)
{
    // Files missing from the record, such as pad files, have no entry to update.
    const qsizetype i = m_ltIndexes.indexOf(ltIndex);
    if (i < 0)
        return;
    AbstractDownloadFileInfo& file = m_info.files[i];
    file.tmpPath = path == file.path ? QString() : path;
    // Counts down the awaited answers: with three renames the count goes 2, 1, 0 and the third
    // goes on to the folders. That branch emits no change itself, as finishComplete() does so at
    // the end.
    if (m_finishStep == FinishRenames && m_pendingRenames > 0 && --m_pendingRenames == 0)
        flushFinishFolders();
    else
        emit changed(true);
}

void BtDownload::flushFinishFolders()
{
    // Before the folders' flush, whose journal commit then holds the modes and times too.
    giveFilesTheUserMode();
    if (m_settings.takeLastModifiedDateFromServer)
        applyFileTimes();
    m_finishStep = FinishFolders;
    const quint64 turn = m_finishTurn;
    BtFinishFlushJob::flushFolders(m_writersThread, finishFolders(), this,
                                   [this, turn](const AbstractError& error) { onFinishFoldersFlushed(turn, error); });
}

void BtDownload::onFinishFoldersFlushed(quint64 turn, const AbstractError& error)
{
    if (!finishGoesOn(turn, FinishFolders))
        return;
    m_finishStep = NoFinish;
    // An error here ends the run before finishComplete(), so the record is not marked finished by
    // this chain.
    if (error.isError()) {
        stopRun(error);
        return;
    }
    if (logs())
        OMX_LOG_DEFAULT << logHeader() << "folders flushed";
    finishComplete();
}

// Uses the names on disk, because the data flush comes before the final renames.
QStringList BtDownload::finishFiles() const
{
    const QDir root(m_info.destination.path);
    QStringList files;
    for (const auto& file : m_info.files)
        // An empty file has no data, and its name goes with its folder.
        if (file.isSelected() && file.size > 0)
            files.append(root.filePath(file.nameOnDisk()));
    return files;
}

// The folder of every file and each folder above it up to the download's
// own: a folder libtorrent made is a new name in its parent too.
QStringList BtDownload::finishFolders() const
{
    // Made absolute and cleaned, so the prefix and length tests below compare paths of the same
    // form.
    const QString root = QDir::cleanPath(QDir(m_info.destination.path).absolutePath());
    QStringList folders;
    for (const auto& file : m_info.files) {
        if (!file.isSelected())
            continue;
        QString folder = QFileInfo(root + QLatin1Char('/') + file.path).absolutePath();
        // Climbs until a folder is already listed, as its parents were then added with it. With
        // root /d, file a/b/x adds /d/a/b, /d/a and /d; a/y after it adds nothing.
        while (folder.startsWith(root) && !folders.contains(folder)) {
            folders.append(folder);
            if (folder.size() <= root.size())
                break;
            folder = QFileInfo(folder).absolutePath();
        }
    }
    return folders;
}

// libtorrent made the files and their folders under the program's private
// umask; complete, they are the user's.
void BtDownload::giveFilesTheUserMode() const
{
    const QDir root(m_info.destination.path);
    QSet<QString> folders;
    for (const auto& file : m_info.files) {
        if (!file.isSelected())
            continue;
        // Works on the final path, so it has to run after the renames.
        QtUserFileMode::applyToFile(root.filePath(file.path));
        // Walks up the relative path: a/b/x gives a/b, then a, then "." which ends the loop. The
        // download's own folder is therefore not changed here.
        for (QString folder = QFileInfo(file.path).path(); !folder.isEmpty() && folder != QLatin1String(".");
             folder = QFileInfo(folder).path())
            folders.insert(folder);
    }
    for (const QString& folder : std::as_const(folders))
        QtUserFileMode::applyToFolder(root.filePath(folder));
}

void BtDownload::applyFileTimes() const
{
    const QDir root(m_info.destination.path);
    for (qsizetype i = 0; i < m_info.files.size() && i < m_ltIndexes.size(); ++i) {
        const AbstractDownloadFileInfo& file = m_info.files.at(i);
        const qint64 time = m_torrent->fileTime(m_ltIndexes.at(i));
        // A time of zero or less means there is none to set.
        if (!file.isSelected() || time <= 0)
            continue;
        QFile f(root.filePath(file.path));
        // Setting the time needs an open file, and opening it for reading leaves the contents
        // alone. A failure is only logged and does not hold up the finish.
        if (!f.open(QIODevice::ReadOnly) ||
            !f.setFileTime(QDateTime::fromSecsSinceEpoch(time), QFileDevice::FileModificationTime))
            OMX_LOG_DEFAULT << logHeader() << "file time not set: " << f.fileName() << " " << f.errorString();
    }
}

// Chooses the largest selected media file as the one to make playable first: sizes 700, 50 and 900
// give index 2, and of equal sizes the first wins. m_playFile stays -1 when there is nothing to
// wait for.
void BtDownload::preparePlay()
{
    m_playFile = -1;
    m_playPieces.clear();
    if (!(m_info.flags & kPlayAsap) || !m_torrent || m_ltIndexes.size() != m_info.files.size())
        return;
    for (qsizetype i = 0; i < m_info.files.size(); ++i) {
        const AbstractDownloadFileInfo& file = m_info.files.at(i);
        if (file.isSelected() && file.isPreviewableMediaFile() &&
            (m_playFile < 0 || file.size > m_info.files.at(m_playFile).size))
            m_playFile = int(i);
    }
    // A file already marked ready needs no deadlines and must not be announced again.
    if (m_playFile < 0 || (m_info.files.at(m_playFile).flags & AbstractDownloadFileInfo::FileMediaReadyToPlay)) {
        m_playFile = -1;
        return;
    }
    m_playPieces = BtDownloadFileOps::playFirstPieces(m_torrent->fileOffset(m_ltIndexes.at(m_playFile)),
                                                      m_info.files.at(m_playFile).size, m_torrent->pieceLength());
    if (m_playPieces.isEmpty()) {
        m_playFile = -1;
        return;
    }
    m_torrent->setPieceDeadlines(m_playPieces);
}

void BtDownload::checkPlayReady(const QBitArray& pieces)
{
    // Every listed piece must be there. A piece beyond the end of the bit array counts as missing,
    // which covers an array that is still empty.
    for (int piece : std::as_const(m_playPieces))
        if (piece >= pieces.size() || !pieces.testBit(piece))
            return;
    const int file = m_playFile;
    // Cleared before the signals, so later statuses do not announce the file again.
    m_playFile = -1;
    m_info.files[file].flags |= AbstractDownloadFileInfo::FileMediaReadyToPlay;
    emit changed(true);
    emit mediaReadyToPlay(file);
}

// Reached only when data, names and folders have been flushed. The run goes on afterwards if
// seeding is allowed, otherwise it stops without an error.
void BtDownload::finishComplete()
{
    if (!m_info.isFinished())
        m_info.setFinished(true, true);
    m_info.setLastError(AbstractError());
    m_torrent->saveResumeData();
    emit changed(true);
    if (logs())
        OMX_LOG_DEFAULT << logHeader() << "complete";
    if (!seedingAllowed())
        stopRun(AbstractError());
}

bool BtDownload::seedingAllowed() const
{
    return m_info.hasPostFinishedTasks() && !(m_info.flags & kPostFinishedTasksDisabled);
}

// The torrent has left the session. The run now adds it again with its metadata, waits for its
// files to be closed, or ends at once.
void BtDownload::onTorrentRemoved(const QByteArray& resume)
{
    // Empty data does not replace the resume data saved earlier.
    if (!resume.isEmpty())
        m_info.resumeData.insert(kResumeKey, resume);
    m_metadataTimer.stop();
    // The torrent is the sender of this signal, so its deletion waits for the event loop, while
    // m_torrent is empty at once for startTransfer().
    if (m_torrent)
        m_torrent.release()->deleteLater();
    m_queryFolder.reset();
    // A stop that came in during the removal wins over adding the torrent again.
    if (m_readdAfterRemove && !m_stopping) {
        m_readdAfterRemove = false;
        startTransfer();
        return;
    }
    if (m_stopping && m_info.destination.type == DdtFolder && m_kind == TransferRun) {
        // 250 tries, 20 ms apart, give the files about five seconds to close.
        endWhenFilesReleased(250);
        return;
    }
    endRun(m_stopping ? m_endError : AbstractError());
}

// Polls without blocking the thread and ends the run when the files are closed or the tries are
// used up, so a file that stays open cannot hold the run for good.
void BtDownload::endWhenFilesReleased(int triesLeft)
{
    // libtorrent closes the files of a removed torrent in its disk thread.
    if (triesLeft > 0 && BtDownloadFileOps::hasOpenFilesUnder(m_info.destination.path)) {
        QTimer::singleShot(20, this, [this, triesLeft] { endWhenFilesReleased(triesLeft - 1); });
        return;
    }
    endRun(m_endError);
}

// Only the first call counts: later ones return at once and do not replace the error. Each branch
// leaves the run going until what it stopped has answered.
void BtDownload::stopRun(const AbstractError& error)
{
    if (!m_running || m_stopping)
        return;
    m_stopping = true;
    m_endError = error;
    m_metadataTimer.stop();
    emit stopping();
    if (m_web) {
        // The web download's running(false) leads to onWebFetchEnded(), which ends the run.
        m_web->doCommand(AdcStop);
        return;
    }
    if (m_torrent) {
        // The removed signal leads to onTorrentRemoved(), which ends the run.
        m_torrent->remove(m_kind == TransferRun);
        return;
    }
    // The work still queued (obtainTorrent) sees m_stopping and does nothing.
    QMetaObject::invokeMethod(this, [this] { endRun(m_endError); }, Qt::QueuedConnection);
}

void BtDownload::setConnections(const QtConnectionsMap& connections)
{
    if (connections == m_connections)
        return;
    QtConnectionsMap delta = connections;
    applyConnectionsMapDelta(delta, m_connections, false);
    // Stored before the signal, so a slot that asks for the connections gets the new map.
    m_connections = connections;
    emit connectionsMapChangedDelta(delta);
}

// The one way out of a run, with or without an error. Leftovers are let go and the state is reset
// before the last two signals, so a slot on running(false) can start the next run directly.
void BtDownload::endRun(const AbstractError& error)
{
    // Makes a second call harmless, such as a queued one that arrives when the run has already
    // ended.
    if (!m_running)
        return;
    if (m_torrent)
        m_torrent.release()->deleteLater();
    m_queryFolder.reset();
    m_metadataTimer.stop();
    // Reports the remaining connections as gone while the run still counts as running.
    setConnections({});
    m_running = false;
    m_stopping = false;
    m_kind = NoRun;
    m_info.setLastError(error);
    if (logs())
        OMX_LOG_DEFAULT << logHeader() << "ended: " << errorToText(error);
    emit changed(true);
    emit running(false);
}
