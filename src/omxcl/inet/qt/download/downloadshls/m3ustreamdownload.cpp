/*
 * Downloads an HLS stream into one file: it obtains a playlist, picks a variant if that is a
 * master, and hands the media playlist's items to a segments downloader in batches. start() leads
 * to continueToStart(), entered again after a playlist fetch, and on to
 * continueToDownloadSegments(), entered again after a batch or a live reload. Progress lives in
 * m_info.resumeData (URLs, playlist texts, last sequence number, the segments child's data), so a
 * later run goes on from there. A run ends through stop() and continueToStop(), which waits until
 * no child is running.
 */
#include "m3ustreamdownload.h"

#include "app/qt/abstracterror.h"
#include "app/qt/qtqobjectstracker.h"
#include "inet/qt/download/abstractdownloadfilenames.h"
#include "inet/qt/download/abstractdownloadssimplefactory.h"
#include "inet/qt/download/abstractdownloadsourcerefusal.h"
#include "inet/qt/download/abstractdownloadsspeedmeter.h"
#include "inet/qt/download/segments/independentsegmentsdownloader.h"
#include "m3u.h"
#include "m3umasterhandover.h"
#include "m3umasterurls.h"
#include "m3umediaplaylistreloader.h"
#include "m3uplaylistsize.h"
#include "m3umasterplaylistdownloadresourceversionselector.h"
#include "qt/misc/urlschemes.h"
#include "qtappdefaultlogger.h"
#include "qtapplogger.h"
#include "qtapplogstream.h"

#include <QFileInfo>
#include <QTimer>
#include <limits>

namespace {

const QString kMasterUrl = QStringLiteral("masterPlaylistUrl");
const QString kMaster = QStringLiteral("masterPlaylist");
const QString kMediaUrl = QStringLiteral("mediaPlaylistUrl");
const QString kMedia = QStringLiteral("mediaPlaylist");
const QString kSegmentsResume = QStringLiteral("segmentDownloadResumeData");
// Number of the last media segment counted as written. The key is absent before the first one,
// which is a different state from a stored 0.
const QString kLastSequence = QStringLiteral("lastMediaSequenceDownloaded");
// Segments come faster than anyone reads the record: their changes are told at most this often.
constexpr int kSegmentsChangeMs = 50;
// Stored once finalizing has begun on a file with data: a later start() then goes straight to
// finalizeDownload() and asks for no playlist.
const QString kFinalizing = QStringLiteral("finalizing");
// Playlists reach megabytes and hold signed URLs: a log line keeps only the start.
constexpr int kPlaylistLogLimit = 4096;

AbstractError hlsError(int code, int line)
{
    return genericError(code, "m3ustreamdownload," + std::to_string(line));
}

bool childrenLog()
{
    const QtAppLogger* logger = QtAppDefaultLogger::instance();
    // Exactly level 4, not 4 and above.
    return logger && logger->verbosityLevel() == 4;
}

qint64 firstFileDone(const AbstractDownloadPersistentInfo& info)
{
    if (info.files.isEmpty())
        return 0;
    // Adds up the sections of the first file alone: sections with 100 and 250 bytes done give 350.
    qint64 sum = 0;
    for (const auto& s : info.files.first().sections)
        sum += s.done;
    return sum;
}

QString oneLine(QByteArray bytes)
{
    const bool cut = bytes.size() > kPlaylistLogLimit;
    // The limit counts bytes and is applied before decoding, so a multi-byte character cut in two
    // at the end shows up as a replacement character in the log.
    bytes.truncate(kPlaylistLogLimit);
    QString text = QString::fromUtf8(bytes);
    // The two-character line ends go first; otherwise "\r\n" would turn into two marks.
    for (const char* nl : {"\r\n", "\n\r", "\n", "\r"})
        text.replace(QLatin1String(nl), QStringLiteral("[[\\n]]"));
    return cut ? text + QStringLiteral("...") : text;
}

// The master is the context for parsing a media playlist and may be null. The caller can use out
// only when the result is true.
bool parseText(const QString& text, ExtendedM3U* master, ExtendedM3U* out, AbstractError* error)
{
    const M3U m3u = M3U::parse(text, error);
    if (error->isError())
        return false;
    *out = ExtendedM3U::parse(m3u, master, error);
    return !error->isError();
}

bool sameOrSubdomain(const QString& host, const QString& own)
{
    if (host.compare(own, Qt::CaseInsensitive) == 0)
        return true;
    // The dot is part of the comparison: "cdn.site" belongs to "site", while "mysite" does not.
    return own.size() < host.size() && host.endsWith(QLatin1Char('.') + own, Qt::CaseInsensitive);
}

// A playlist child that outgrows the limit is stopped before it holds the whole body.
void stopWhenTooLarge(AbstractDownload* child)
{
    // The child is both sender and context, so releaseLater(), which cuts only the owner's
    // connections, leaves this check in place.
    QObject::connect(child, &AbstractDownload::changed, child, [child] {
        if (child->isRunning() && isM3UPlaylistTooLarge(child->info()))
            child->doCommand(AdcStop);
    });
}

// Only the owner's connections go: a bare disconnect() would also cut the objects tracker's
// watch on `destroyed`, and the child would be reported as left over when it is deleted.
void releaseLater(QObject* object, const QObject* owner)
{
    if (!object)
        return;
    object->disconnect(owner);
    // Without a parent the child is not deleted together with its owner. Deletion waits for the
    // event loop, so a child can be released from inside a slot that its own signal called.
    object->setParent(nullptr);
    object->deleteLater();
}

} // namespace

M3UStreamDownload::M3UStreamDownload(qint64 id, QWeakPointer<AbstractDownloadsSimpleFactory> factory,
                                     QWeakPointer<QtFfmpegAvMerger> avMerger, QObject* parent)
    : AbstractDownload(id, parent), m_downloadsFactory(std::move(factory)), m_avMerger(std::move(avMerger))
{
    m_speedMeter = makeTrackedQObject<AbstractDownloadsSpeedMeter>(QSharedPointer<OperationSpeedTracker>::create());
    m_info.moduleUid = ModuleUid;
}

M3UStreamDownload::~M3UStreamDownload()
{
    releaseLater(m_segmentsDownload, this);
    releaseLater(m_playlistDownload, this);
    releaseLater(m_playlistReloader, this);
}

void M3UStreamDownload::setAdSegmentsSkip(const QString& siteDomain, const QString& titlePrefix)
{
    m_adSiteDomain = siteDomain;
    m_adTitlePrefix = titlePrefix;
}

bool M3UStreamDownload::skipsAdSegments() const
{
    // Both the site and the title prefix must be set. The host compared is that of the web page
    // the download came from, not that of the playlist or its segments.
    return !m_adSiteDomain.isEmpty() && !m_adTitlePrefix.isEmpty()
        && sameOrSubdomain(m_info.source.webPageUrl.host(QUrl::FullyDecoded), m_adSiteDomain);
}

bool M3UStreamDownload::logs() const
{
    return !(m_info.flags & AbstractDownloadPersistentInfo::FlagNoLogLines);
}

void M3UStreamDownload::log(const QString& text) const
{
    if (logs())
        OMX_LOG_DEFAULT << logHeader() << text;
}

const QtConnectionsMap& M3UStreamDownload::connectionsMap() const
{
    // The reloader's changes are passed on as deltas: the map must hold what they add up to.
    m_connectionsView.clear();
    if (m_segmentsDownload && m_segmentsDownload->isRunning())
        applyConnectionsDelta(m_connectionsView, m_segmentsDownload->connectionsMap(), true);
    if (m_playlistReloader && m_playlistReloader->isRunning())
        applyConnectionsDelta(m_connectionsView, m_playlistReloader->connectionsMap(), true);
    return m_connectionsView;
}

qint64 M3UStreamDownload::speed(NetworkTrafficDirection direction, bool) const
{
    if (!isRunning() || direction != NetworkTrafficDirection::Download || !m_speedMeter)
        return 0;
    return m_speedMeter->speed();
}

QList<QSslError> M3UStreamDownload::lastSslErrors() const
{
    return m_segmentsDownload ? m_segmentsDownload->lastSslErrors() : QList<QSslError>();
}

bool M3UStreamDownload::setInfo(const AbstractDownloadPersistentInfo& info)
{
    // Read before m_info is overwritten, since the flag of the old record counts as well as that
    // of the new one.
    const bool hadServiceFlag = m_info.flags & FlagServiceSourceFile;
    m_info = info;
    // A local playlist the user named is theirs: only a record that already says so lets the engine remove it.
    if (m_info.source.url.isLocalFile() && !(info.flags & FlagServiceSourceFile) && !hadServiceFlag)
        m_info.flags &= ~FlagServiceSourceFile;
    else
        m_info.flags |= FlagServiceSourceFile;
    adjustInfo();
    emitChanged(false);
    return true;
}

bool M3UStreamDownload::updateInfoFields(const AbstractDownloadPersistentInfo& info, qint64 fields,
                                         BitFlagsUpdateMode mode)
{
    if (m_info.updateFields(info, fields, mode)) {
        adjustInfo();
        emitChanged(false);
    }
    // True is returned even when no field changed; only the adjustment and the signal depend on
    // that.
    return true;
}

void M3UStreamDownload::adjustInfo()
{
    m_info.moduleUid = ModuleUid;
    if (!m_info.source.url.isLocalFile())
        m_info.flags |= FlagServiceSourceFile;
    // Added only while the first file has no bytes done. Once data is there, the options stay as
    // they are.
    if (m_info.files.isEmpty() || firstFileDone(m_info) == 0)
        m_info.supportedOptions |= 0x26;
}

bool M3UStreamDownload::setWritersThread(QThread* thread)
{
    if (thread == m_writersThread)
        return true;
    // Remembered as well as passed on: the segments child is dropped when its batch ends, and
    // createSegmentDownload() gives the stored value to the next one. The settings setters below
    // work the same way.
    m_writersThread = thread;
    if (m_segmentsDownload)
        m_segmentsDownload->setWritersThread(thread);
    return true;
}

QSharedPointer<AbstractDownloadResourceVersionSelector> M3UStreamDownload::resourceVersionSelector()
{
    return m_resourceVersionSelector;
}

void M3UStreamDownload::setSettings(const AbstractDownloadSettings& settings)
{
    m_settings = settings;
    if (m_segmentsDownload)
        m_segmentsDownload->setSettings(settings);
}

void M3UStreamDownload::setNetworkSettings(const AbstractNetworkConsumerSettings& settings)
{
    m_networkSettings = settings;
    if (m_segmentsDownload)
        m_segmentsDownload->setNetworkSettings(settings);
}

void M3UStreamDownload::setNetworkUsageSettings(const NetworkUsageSettings& settings)
{
    m_networkUsageSettings = settings;
    if (m_segmentsDownload)
        m_segmentsDownload->setNetworkUsageSettings(settings);
}

void M3UStreamDownload::fileExistsAction(int fileIndex, AbstractDownloadFileExistsAction action)
{
    if (m_segmentsDownload)
        m_segmentsDownload->fileExistsAction(fileIndex, action);
}

quint64 M3UStreamDownload::currentTasks() const
{
    if (!isRunning())
        return 0;
    // Without a segments child the run is fetching playlists or waiting for a live reload, and
    // still counts as a transfer.
    return m_segmentsDownload ? m_segmentsDownload->currentTasks() : AdtTransfer;
}

AbstractDownload::TasksProgress M3UStreamDownload::tasksProgress()
{
    if (!isRunning())
        return {};
    if (m_segmentsDownload)
        return m_segmentsDownload->tasksProgress();
    if (m_info.files.isEmpty())
        return {};
    // Stands in for the child between batches, from the record alone: done bytes against the
    // stored size, such as 500 of 2000.
    return {{AdtTransfer, {firstFileDone(m_info), m_info.files.first().size}}};
}

CompareDownloadsResult M3UStreamDownload::compareDownloads(const AbstractDownloadPersistentInfo& other) const
{
    // A plain web download of the same URL matches as well as one of this kind; other kinds differ
    // whatever their URL is.
    if (other.moduleUid != QLatin1String("downloadsweb") && other.moduleUid != ModuleUid)
        return CdrDifferent;
    return other.source.url == m_info.source.url ? CdrSameByGuid : CdrDifferent;
}

bool M3UStreamDownload::isFinalizing() const
{
    // Asks the record and not CsfFinalizing, so a resumed run that carries the key counts as
    // finalizing even before finalizeDownload() is reached.
    return isRunning() && m_info.resumeData.contains(kFinalizing);
}

bool M3UStreamDownload::isPossiblySupportedSource(const AbstractDownloadPersistentInfo& info)
{
    qint64 total = 0;
    for (const auto& f : info.files) {
        // One file of unknown size makes the whole total -1. That passes the limit check below, so
        // the URL or the content type decides.
        if (f.size < 0) {
            total = -1;
            break;
        }
        total += f.size;
    }
    if (total > MaxPlaylistSize)
        return false;
    // path() leaves out the query, so a URL with parameters after the "?" is still known by its
    // suffix. The suffix comparison is case-sensitive.
    const QString path = info.source.url.path();
    if (path.endsWith(QLatin1String(".m3u")) || path.endsWith(QLatin1String(".m3u8")))
        return true;
    if (info.files.isEmpty())
        return false;
    static const QStringList types{"application/mpegurl",           "application/x-mpegurl",
                                   "audio/mpegurl",                 "audio/x-mpegurl",
                                   "application/vnd.apple.mpegurl", "application/vnd.apple.mpegurl.audio"};
    return types.contains(info.files.first().details->contentType);
}

bool M3UStreamDownload::setupBySourceDownload(QSharedPointer<AbstractDownload> source)
{
    // A record that already holds a playlist URL refuses a source: that URL decides what is
    // fetched.
    if (!source || resumeDataHasPlaylistUrl() || !isPossiblySupportedSource(source->info()))
        return false;
    setupGenericFieldsBySourceDownload(source->info(), m_info);
    adjustInfo();
    m_sourceDownload = source;
    m_sourceDownloadIsInternal = false;
    m_handedMasterUrl = source->info().source.url.toUrl();
    // Looks for a master left under this source and URL. If there is one, start() uses it in place
    // of a fetch; otherwise m_handedMaster stays empty.
    m_handedMaster = M3UMasterHandOver::take(source.data(), m_handedMasterUrl);
    return true;
}

bool M3UStreamDownload::setInitData(const QVariant& data)
{
    if (isRunning())
        return false;
    const QVariantHash hash = data.toHash();
    bool changedAny = false;
    for (const auto& [urlKey, textKey] : {std::pair{kMasterUrl, kMaster}, std::pair{kMediaUrl, kMedia}}) {
        // A source download has priority: while one is set, both URL keys are ignored and the
        // method returns false.
        if (!hash.contains(urlKey) || m_sourceDownload)
            continue;
        const QUrl url = hash.value(urlKey).toUrl();
        // The URL already stored is no change, so its fetched text survives.
        if (!isWwwUrl(url) || url == m_info.resumeData.value(urlKey).toUrl())
            continue;
        m_info.resumeData.insert(urlKey, url);
        // The text was fetched from the old URL. With it gone, checkNeedDownloadPlaylist() sees a
        // URL without a text and fetches again.
        m_info.resumeData.remove(textKey);
        changedAny = true;
    }
    if (!changedAny)
        return false;
    // The children, the parsed playlists and the segments' resume data were made from the old
    // URLs, so all of them go and the next run builds them anew.
    releaseLater(m_segmentsDownload, this);
    m_segmentsDownload = nullptr;
    releaseLater(m_playlistDownload, this);
    m_playlistDownload = nullptr;
    releaseLater(m_playlistReloader, this);
    m_playlistReloader = nullptr;
    m_masterPlaylist.reset();
    m_mediaPlaylist.reset();
    m_resourceVersionSelector.reset();
    m_info.resumeData.remove(kSegmentsResume);
    emitChanged(false);
    return true;
}

void M3UStreamDownload::doCommand(AbstractDownloadCommand cmd)
{
    switch (int(cmd)) {
    case 0:
    case 1:
    case 2:
        start(cmd);
        break;
    case 3:
        stop(genericErrorFromSource("m3ustreamdownload,378"));
        break;
    case 6:
        if (isRunning()) {
            if (isFinalizing())
                return;
            // Turns the coming stop into a finalization: once the children are idle,
            // continueToStop() finds this flag and calls finalizeDownload() instead of ending the
            // run.
            m_flags |= CsfFinalizeWhenStopped;
            stop(genericErrorFromSource("m3ustreamdownload,387"));
        } else {
            // For an idle download start() itself reads the flag and, once the record is checked,
            // goes to finalizeDownload() without fetching anything.
            m_flags |= CsfFinalizeWhenStopped;
            start(AdcStart);
        }
        break;
    default:
        break;
    }
}

void M3UStreamDownload::start(AbstractDownloadCommand command)
{
    if (isRunning() || m_info.isFinished()) {
        // Cleared here so that an old finalize request does not turn a later stop into a
        // finalization.
        m_flags &= ~CsfFinalizeWhenStopped;
        return;
    }
    log(QStringLiteral("starting..."));
    m_command = command;
    const bool hadError = m_info.hasError();
    clearLastError(false);
    setSourceRecognised(this, false);
    // Copied before setRunning(true), whose signal can lead back into this object.
    const bool finalize = m_flags & CsfFinalizeWhenStopped;
    setRunning(true);
    // An info query leaves the version selector and the options alone and tells of a change only
    // if it cleared an old error. A real download drops them and announces that.
    if (isQueryingInfo()) {
        if (hadError)
            emitChanged(false);
    } else {
        m_resourceVersionSelector.reset();
        clearAllOptions();
        m_info.supportedOptions = 0;
        emitChanged(false);
    }
    // Comes after setRunning(true) because stop() does nothing for a download that is not running,
    // and the error would be lost.
    if (const AbstractError bad = checkResumeData(); bad.isError()) {
        stop(bad);
        return;
    }
    // Finalizing works on the file already written, so it branches off before any playlist is
    // fetched.
    if (m_info.resumeData.contains(kFinalizing) || finalize) {
        finalizeDownload();
        return;
    }
    // The master another candidate of this build fetched stands for the source's fetch.
    if (!m_handedMaster.isEmpty() && m_sourceDownload) {
        // Taken out of the member, so the bytes serve one run. The source is dropped along with
        // them; otherwise the code below would fetch the same playlist again.
        const QByteArray bytes = std::exchange(m_handedMaster, QByteArray());
        m_sourceDownload.reset();
        if (const AbstractError error = takePlaylistBytes(bytes, m_handedMasterUrl, false, false, true);
            error.isError()) {
            stop(error);
            return;
        }
    }
    // The engine's web download would write the playlist into the user's folder: it is fetched to memory
    // instead, where a factory can make that fetch.
    if (m_sourceDownload && !m_sourceDownload->info().isFinished()
        && (m_sourceDownloadIsInternal
            || (isWwwUrl(m_sourceDownload->info().source.url) && m_downloadsFactory.toStrongRef())))
        m_sourceDownload.reset();
    // Reached without a source on a first run or after the reset above. A record that has a
    // playlist URL needs no manifest fetch: continueToStart() works from that URL.
    if (!m_sourceDownload && !resumeDataHasPlaylistUrl()) {
        const AbstractError error = setupInternalSourceDownload();
        if (error.isError()) {
            stop(error);
            return;
        }
    }
    if (m_sourceDownload) {
        if (!m_sourceDownload->info().isFinished()) {
            connect(m_sourceDownload.data(), &AbstractDownload::running, this,
                    &M3UStreamDownload::onSourceDownloadRunning);
            // Set before the command: should the child end its run inside doCommand(),
            // onSourceDownloadRunning() already finds the flag and clears it.
            m_flags |= CsfRunningSourceDownload;
            m_sourceDownload->doCommand(AdcStart);
            return;
        }
        const AbstractError error = processSourceDownload();
        if (error.isError()) {
            stop(error);
            return;
        }
        // Taking the playlist emits changed, and a receiver may have stopped the run in the
        // meantime.
        if (!isRunning() || isStopping())
            return;
    }
    continueToStart();
}

// Entered again after a playlist fetch until nothing is left to fetch. With a master URL alone,
// the first pass fetches the master, the second chooses a variant and fetches its media playlist,
// and the third parses that and goes on to the segments.
void M3UStreamDownload::continueToStart()
{
    if (!isRunning())
        return;
    if (isStopping()) {
        continueToStop();
        return;
    }
    if ((m_flags & CsfAllAsyncOps)
        || checkNeedDownloadPlaylist("masterPlaylistUrl", "masterPlaylist", CsfDownloadingMasterPlaylist)
        || checkNeedDownloadPlaylist("mediaPlaylistUrl", "mediaPlaylist", CsfDownloadingMediaPlaylist))
        return;
    AbstractError error = parsePlaylists();
    if (error.isError()) {
        stop(error);
        return;
    }
    if (!m_mediaPlaylist) {
        if (!m_masterPlaylist) {
            stop(hlsError(2, 784));
            return;
        }
        bool waiting = false;
        error = chooseVariant(&waiting);
        if (error.isError()) {
            stop(error);
            return;
        }
        if (waiting || !isRunning())
            return;
    }
    // Choosing a variant can leave no media playlist, for example when the file has data and the
    // choice was therefore not applied. There is nothing to download then.
    if (!m_info.resumeData.contains(kMedia)) {
        stop(hlsError(7, 815));
        return;
    }
    // An info query ends here, without an error: the playlists are in the record and no segment is
    // fetched.
    if (isQueryingInfo()) {
        stop(AbstractError());
        return;
    }
    continueToDownloadSegments();
}

void M3UStreamDownload::stop(const AbstractError& error, bool recordError)
{
    if (!isRunning())
        return;
    // The first call records the error and stops the children. A further call during the same stop
    // can only replace the error, and does so only with recordError set.
    if (!(m_flags & CsfStopping)) {
        m_flags |= CsfStopping;
        emit stopping();
        if (error.isError() && !error.isSameError(m_lastError)) {
            m_lastError = error;
            m_lastErrorTime = QDateTime::currentDateTime();
        }
        if (error.isError())
            log(errorToText(error));
        log(QStringLiteral("stopping..."));
        if (m_sourceDownload && m_sourceDownload->isRunning())
            m_sourceDownload->doCommand(AdcStop);
        if (m_playlistDownload && m_playlistDownload->isRunning())
            m_playlistDownload->doCommand(AdcStop);
        if (m_segmentsDownload && m_segmentsDownload->isRunning())
            m_segmentsDownload->doCommand(AdcStop);
        if (m_playlistReloader && m_playlistReloader->isRunning())
            m_playlistReloader->abort();
        // A child that stops at once leads through its slot to continueToStop(), which may have
        // ended the run before control returns here.
        if (!isRunning())
            return;
    } else if (recordError) {
        // Used when finalizing fails while a stop is under way: that failure replaces the reason
        // for the stop.
        m_lastError = error;
        m_lastErrorTime = QDateTime::currentDateTime();
    }
    continueToStop();
}

void M3UStreamDownload::continueToStop()
{
    // A flagged operation is still open. The source and playlist slots clear their flags and then
    // come back here.
    if (!isRunning() || (m_flags & CsfAllAsyncOps))
        return;
    const bool busy = (m_sourceDownload && m_sourceDownload->isRunning())
        || (m_playlistDownload && m_playlistDownload->isRunning())
        || (m_segmentsDownload && m_segmentsDownload->isRunning())
        || (m_playlistReloader && m_playlistReloader->isRunning());
    // No polling is needed: the running slot of the child that is still busy calls this method
    // again.
    if (busy) {
        log(QStringLiteral("stopping: waiting for the service downloads to stop..."));
        return;
    }
    if (m_flags & CsfFinalizeWhenStopped) {
        // Clearing both flags puts the run back to work. The error that served only to stop the
        // children is forgotten, so it does not reach the record.
        m_flags &= ~(CsfFinalizeWhenStopped | CsfStopping);
        m_lastError = AbstractError();
        finalizeDownload();
        return;
    }
    // Written to the record once the children are idle. An error equal to the recorded one is not
    // written again, so the earlier time stays.
    if (m_lastError.isError() && !m_lastError.isSameError(m_info.lastError)) {
        m_info.lastError = m_lastError;
        m_info.lastErrorTime = m_lastErrorTime;
        emitChanged(true);
    }
    m_flags &= ~CsfStopping;
    setRunning(false);
}

void M3UStreamDownload::setRunning(bool running)
{
    // Without a change there is no signal, so receivers see starts and stops alternate.
    if (running == isRunning())
        return;
    log(QStringLiteral("running: ") + (running ? "1" : "0"));
    if (running)
        m_flags |= CsfRunning;
    else
        m_flags &= ~0x23u;
    // The engine writes the record when a run ends: it must hold the last segment's change.
    flushChanged();
    emit AbstractDownload::running(running);
}

void M3UStreamDownload::clearLastError(bool notify)
{
    // m_lastError is the reason for the current stop, while the record's error is what an earlier
    // run left behind. A new run begins with neither.
    m_lastError = AbstractError();
    if (m_info.hasError()) {
        m_info.lastError = AbstractError();
        m_info.lastErrorTime = QDateTime::currentDateTime();
        if (notify)
            emitChanged(false);
    }
}

// A record from the database is outside input: a key of the wrong type stops the run before anything is written.
AbstractError M3UStreamDownload::checkResumeData() const
{
    const QVariantHash& r = m_info.resumeData;
    const auto wrong = [&](const QString& key, QMetaType::Type type) {
        // An absent key is in order; only a value that is present and whose type cannot convert
        // counts as wrong.
        return r.contains(key) && !r.value(key).canConvert(QMetaType(type));
    };
    bool ok = true;
    // canConvert() judges the type and not the content, so a text such as "12x" would pass it. The
    // number is therefore parsed for real.
    if (r.contains(kLastSequence))
        r.value(kLastSequence).toString().toLongLong(&ok);
    // The segments' data may be stored as a hash or as a map, since toHash() reads both. The
    // finalizing mark must be a real bool.
    if (!ok || wrong(kMasterUrl, QMetaType::QUrl) || wrong(kMediaUrl, QMetaType::QUrl)
        || wrong(kMaster, QMetaType::QString) || wrong(kMedia, QMetaType::QString)
        || (r.contains(kSegmentsResume) && r.value(kSegmentsResume).typeId() != QMetaType::QVariantHash
            && r.value(kSegmentsResume).typeId() != QMetaType::QVariantMap)
        || (r.contains(kFinalizing) && r.value(kFinalizing).typeId() != QMetaType::Bool))
        return hlsError(2, 1160);
    return {};
}

// ---- playlists ----

bool M3UStreamDownload::resumeDataHasPlaylistUrl() const
{
    return m_info.resumeData.contains(kMasterUrl) || m_info.resumeData.contains(kMediaUrl);
}

AbstractDownloadPersistentInfo M3UStreamDownload::childRecord(const char* originatorSuffix) const
{
    AbstractDownloadPersistentInfo child;
    setupChildOriginatorName(child);
    child.rarelySet.edit().originatorsNamesChain << QString::fromLatin1(originatorSuffix);
    child.moduleUid = QStringLiteral("downloadsweb");
    child.flags |= m_info.flags & 0x200;
    if (!childrenLog())
        child.flags |= AbstractDownloadPersistentInfo::FlagNoLogLines;
    return child;
}

AbstractError M3UStreamDownload::setupInternalSourceDownload()
{
    if (m_sourceDownload)
        return hlsError(2, 1646);
    // The internal fetch takes web URLs only; a local playlist has to come in through
    // setupBySourceDownload().
    if (!isWwwUrl(m_info.source.url))
        return hlsError(2, 1650);
    auto factory = m_downloadsFactory.toStrongRef();
    if (!factory)
        return hlsError(2, 1655);
    AbstractDownloadPersistentInfo child = childRecord("Manifest");
    child.source = m_info.source;
    child.rarelySet.edit().userAgent = m_info.rarelySet->userAgent;
    AbstractError error;
    std::unique_ptr<AbstractDownload> d =
        factory->createDownload(true, child, &error, QStringLiteral("downloadsweb"), 0, nullptr);
    if (!d)
        return error.isError() ? error : hlsError(2, 1655);
    // deleteLater as the deleter lets the pointer be reset inside a slot of the download's own
    // signal, as happens in processSourceDownload().
    m_sourceDownload = QSharedPointer<AbstractDownload>(d.release(), &QObject::deleteLater);
    // Lets start() tell this fetch from a source given from outside: an unfinished internal one is
    // dropped there and made anew.
    m_sourceDownloadIsInternal = true;
    stopWhenTooLarge(m_sourceDownload.data());
    m_speedMeter->registerDownload(m_sourceDownload.data());
    return {};
}

void M3UStreamDownload::onSourceDownloadRunning(bool isRunning)
{
    if (!this->isRunning())
        return;
    log(QStringLiteral("source download running: ") + (isRunning ? "1" : "0"));
    if (isRunning || !m_sourceDownload)
        return;
    disconnect(m_sourceDownload.data(), nullptr, this, nullptr);
    // Goes before any way onward, because continueToStart() and continueToStop() both return while
    // an operation is flagged.
    m_flags &= ~CsfRunningSourceDownload;
    if (isStopping()) {
        continueToStop();
        return;
    }
    const AbstractError error = processSourceDownload();
    if (error.isError())
        stop(error);
    else if (this->isRunning() && !isStopping())
        continueToStart();
}

AbstractError M3UStreamDownload::processSourceDownload()
{
    // Neither kind is demanded: a source can turn out to be a master or a media playlist, and the
    // parsed type decides which keys it fills.
    const AbstractError error = takeDownloadedPlaylist(m_sourceDownload.data(), false, false, true);
    m_sourceDownload.reset();
    return error;
}

// True tells the caller to return: a fetch is under way, was started here, or could not be
// created, in which case the run has already been stopped. False means that there is no URL under
// this key or that its text is already in the record.
bool M3UStreamDownload::checkNeedDownloadPlaylist(const char* urlKey, const char* playlistKey, unsigned flag)
{
    if (m_flags & (CsfDownloadingMasterPlaylist | CsfDownloadingMediaPlaylist))
        return true;
    const QString url = QString::fromLatin1(urlKey);
    if (!m_info.resumeData.contains(url) || m_info.resumeData.contains(QString::fromLatin1(playlistKey)))
        return false;
    const AbstractError error = createPlaylistDownload(m_info.resumeData.value(url).toUrl());
    if (error.isError()) {
        log(QStringLiteral("failed to create playlist download: ") + errorToText(error));
        stop(error);
        return true;
    }
    // Set before the start, so a child that ends at once finds it: onPlaylistDownloadRunning()
    // reads the flag to know which kind of playlist to expect.
    m_flags |= flag;
    m_playlistDownload->doCommand(AdcStart);
    return true;
}

AbstractError M3UStreamDownload::createPlaylistDownload(const QUrl& url)
{
    auto factory = m_downloadsFactory.toStrongRef();
    if (!factory)
        return hlsError(2, 937);
    AbstractDownloadPersistentInfo child = childRecord("Playlist");
    child.source = downloadSourceFromUrl(url);
    child.rarelySet.edit().userAgent = m_info.rarelySet->userAgent;
    AbstractError error;
    std::unique_ptr<AbstractDownload> d =
        factory->createDownload(true, child, &error, QStringLiteral("downloadsweb"), 0, nullptr);
    if (!d)
        return error.isError() ? error : hlsError(2, 937);
    releaseLater(m_playlistDownload, this);
    m_playlistDownload = d.release();
    m_speedMeter->registerDownload(m_playlistDownload);
    stopWhenTooLarge(m_playlistDownload);
    connect(m_playlistDownload, &AbstractDownload::running, this, &M3UStreamDownload::onPlaylistDownloadRunning);
    return {};
}

void M3UStreamDownload::onPlaylistDownloadRunning(bool isRunning)
{
    // Only the current child counts: a signal from a replaced one must not end the fetch that took
    // its place.
    if (sender() != m_playlistDownload)
        return;
    log(QStringLiteral("downloading playlist: ") + (isRunning ? "1" : "0"));
    if (isRunning)
        return;
    AbstractDownload* child = m_playlistDownload;
    // Cleared before the result is handled, since continueToStart() below can put the next
    // playlist fetch into the same member.
    m_playlistDownload = nullptr;
    AbstractError error;
    if (!isStopping())
        error = takeDownloadedPlaylist(child, m_flags & CsfDownloadingMasterPlaylist,
                                       m_flags & CsfDownloadingMediaPlaylist, true);
    // Needed for the expected kind just above, and gone before continueToStart(), which would
    // return at once while either flag is set.
    m_flags &= ~(CsfDownloadingMasterPlaylist | CsfDownloadingMediaPlaylist);
    releaseLater(child, this);
    if (error.isError())
        stop(error);
    else
        continueToStart();
}

AbstractError M3UStreamDownload::takeDownloadedPlaylist(const AbstractDownload* download, bool expectMaster,
                                                        bool expectMedia, bool notify)
{
    const AbstractDownloadPersistentInfo& child = download->info();
    // Checked before the finished state: a child cut off for its size is unfinished and would
    // otherwise be reported as a plain failure.
    if (isM3UPlaylistTooLarge(child))
        return hlsError(7, 1700);
    if (!child.isFinished())
        return child.hasError() ? child.lastError.get() : hlsError(2, 695);
    QByteArray bytes;
    if (!takeM3UPlaylistBytes(child, &bytes))
        return hlsError(2, 700);
    return takePlaylistBytes(bytes, child.source.url.toUrl(), expectMaster, expectMedia, notify);
}

AbstractError M3UStreamDownload::takePlaylistBytes(const QByteArray& bytes, const QUrl& url, bool expectMaster,
                                                   bool expectMedia, bool notify)
{
    // Content that is not an extended M3U leaves the source unrecognised, as start() marked it.
    if (!ExtendedM3U::isExtendedM3U(bytes))
        return hlsError(7, 703);
    const QString text = QString::fromUtf8(bytes);
    ExtendedM3U parsed;
    AbstractError error;
    // A media playlist fetched for a variant is parsed against its master; anything else is parsed
    // without one.
    if (!parseText(text, expectMedia ? m_masterPlaylist.data() : nullptr, &parsed, &error)) {
        log(QStringLiteral("Failed to parse playlist: ") + oneLine(bytes));
        // An extended M3U this module cannot use: no other module makes more of it.
        setSourceRecognised(this, true);
        return error;
    }
    // A playlist: whatever fails from here on is this download's failure, not a page to save.
    setSourceRecognised(this, true);
    if (parsed.type() == ExtendedM3U::MasterPlaylist) {
        // A variant's URL must lead to a media playlist, so a master found there is refused. The
        // other branch likewise refuses a media playlist where a master was expected.
        if (expectMedia)
            return hlsError(2, 733);
        // The master's URLs are checked before it enters the record, so a later run does not
        // resume from a refused one.
        if (const AbstractError bad = checkM3UMasterUrls(parsed, url, "m3ustreamdownload,736"); bad.isError())
            return bad;
        // URL and text are stored as a pair: a URL without its text would be taken as still to be
        // fetched.
        m_info.resumeData.insert(kMasterUrl, url);
        m_info.resumeData.insert(kMaster, text);
    } else {
        if (expectMaster)
            return hlsError(2, 740);
        m_info.resumeData.insert(kMediaUrl, url);
        m_info.resumeData.insert(kMedia, text);
    }
    if (notify)
        emitChanged(false);
    return {};
}

AbstractError M3UStreamDownload::parsePlaylists()
{
    // Works from the texts in the record, so a resumed run goes the same way as a fresh one. The
    // results stay in these locals until both have parsed; a failure leaves the members untouched.
    QSharedPointer<ExtendedM3U> master, media;
    AbstractError error;
    if (!m_masterPlaylist && m_info.resumeData.contains(kMaster)) {
        master = QSharedPointer<ExtendedM3U>::create();
        if (!parseText(m_info.resumeData.value(kMaster).toString(), nullptr, master.data(), &error))
            return error;
    }
    // A newly parsed master also forces the media playlist to be parsed again, because its parsing
    // depends on the master.
    if ((!m_mediaPlaylist || master) && m_info.resumeData.contains(kMedia)) {
        const QString text = m_info.resumeData.value(kMedia).toString();
        media = QSharedPointer<ExtendedM3U>::create();
        if (!parseText(text, master ? master.data() : m_masterPlaylist.data(), media.data(), &error))
            return error;
        // A warning only: the playlist is kept and the run goes on.
        if (!media->independentSegments && media->mediaPlaylistDetails.playlistType == 0 && logs()) {
            log(QStringLiteral("WARNING: possibly unsupported playlist: independent segments flag OR playlist "
                               "type is required."));
            log(QStringLiteral("Playlist contents: ") + oneLine(text.toUtf8()));
        }
    }
    if (master)
        m_masterPlaylist = master;
    if (media)
        m_mediaPlaylist = media;
    if (!master && !media && !m_masterPlaylist && !m_mediaPlaylist)
        return hlsError(2, 1094);
    return {};
}

AbstractError M3UStreamDownload::chooseVariant(bool* waiting)
{
    m_resourceVersionSelector =
        makeTrackedQObject<M3UMasterPlaylistDownloadResourceVersionSelector>(
            m_masterPlaylist.data(), m_info.resumeData.value(kMasterUrl).toUrl(), false, nullptr);
    const auto versions = m_resourceVersionSelector->resourceVersions();
    // An empty list starts as true, so a master that offers no version ends in the error below as
    // well. Otherwise one version with parts is enough.
    bool composite = versions.isEmpty();
    for (const auto& v : versions)
        composite = composite || !v.parts.isEmpty();
    // The other HLS module's kind: the build may still try it.
    if (composite) {
        setSourceRecognised(this, false);
        return hlsError(7, 796);
    }
    m_resourceVersionSelector->sort(true);
    chooseDefaultResourceVersion();
    // Connected after the default choice, so that choice is applied once, by the direct call
    // below. Later choices arrive through the signal.
    connect(m_resourceVersionSelector.data(), &AbstractDownloadResourceVersionSelector::selectedVersionChanged, this,
            &M3UStreamDownload::applySelectedResourceVersion);
    // Puts the variant's URL into the record without a text, and that is what makes the following
    // check start a fetch.
    applySelectedResourceVersion();
    *waiting = checkNeedDownloadPlaylist("mediaPlaylistUrl", "mediaPlaylist", CsfDownloadingMediaPlaylist);
    return {};
}

void M3UStreamDownload::applySelectedResourceVersion()
{
    if (!m_resourceVersionSelector)
        return;
    // Appending another variant to the written data would corrupt the file.
    if (firstFileHasData()) {
        log(QStringLiteral("the file has data: the chosen version stays"));
        return;
    }
    const auto versions = m_resourceVersionSelector->resourceVersions();
    const int index = m_resourceVersionSelector->selectedVersion();
    // An index outside the list, such as a negative one, leaves the record as it is.
    if (index < 0 || index >= versions.size())
        return;
    m_info.resumeData.insert(kMediaUrl, versions.at(index).source.url.toUrl());
    // The stored text belongs to the former variant. Left in place, it would make
    // checkNeedDownloadPlaylist() skip the fetch, and the old segments would be used.
    m_info.resumeData.remove(kMedia);
    m_mediaPlaylist.reset();
    emitChanged(false);
}

AbstractDownloadSourceInfo M3UStreamDownload::downloadSourceFromUrl(const QUrl& url) const
{
    AbstractDownloadSourceInfo s;
    s.url = url;
    s.flags = m_info.source.flags;
    s.referer = m_info.source.referer;
    s.webPageUrl = m_info.source.webPageUrl;
    const QString own = m_info.source.url.host(QUrl::FullyDecoded);
    // The test goes one way: for a download from "site", the host "cdn.site" gets cookies and
    // custom data. For a download from "cdn.site", the host "site" counts as foreign.
    if (sameOrSubdomain(url.host(QUrl::FullyDecoded), own)) {
        s.rarelySet.edit().cookies = m_info.source.rarelySet->cookies;
        s.rarelySet.edit().customData = m_info.source.rarelySet->customData;
        return s;
    }
    // A playlist may name any host: plain headers go along, credentials stay with ours.
    const QVariantHash headers = m_info.source.rarelySet->customData.value(QStringLiteral("headers")).toHash();
    if (!headers.isEmpty()) {
        QVariantHash open;
        for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
            static const QStringList secret{"cookie", "authorization", "proxy-authorization"};
            // HTTP header names ignore case, so they are lowered before the lookup: "Cookie" is
            // found as "cookie" and held back.
            if (!secret.contains(it.key().toLower()))
                open.insert(it.key(), it.value());
        }
        // Of the custom data, only the filtered headers go to a foreign host; other keys are left
        // out.
        s.rarelySet.edit().customData.insert(QStringLiteral("headers"), open);
    }
    return s;
}

// ---- segments ----

bool M3UStreamDownload::isLive() const
{
    // No end mark and not declared as complete: such a playlist may still grow. Before a media
    // playlist is parsed the answer is false.
    return m_mediaPlaylist && !m_mediaPlaylist->mediaPlaylistDetails.endList
        && m_mediaPlaylist->mediaPlaylistDetails.playlistType != ExtendedM3UMediaPlaylistDetails::Vod;
}

bool M3UStreamDownload::initItemWritten() const
{
    // A number is saved for media segments alone, and the init item comes before them in the file,
    // so a saved number means that the init item is in.
    if (m_info.resumeData.contains(kLastSequence))
        return true;
    // Before the first media segment only the segments downloader knows whether the init item is in.
    return m_info.resumeData.value(kSegmentsResume).toHash().value(QStringLiteral("downloadedSegmentsTotalBytes"))
               .toLongLong() > 0;
}

bool M3UStreamDownload::firstFileHasData() const
{
    return firstFileDone(m_info) > 0;
}

// Finds the item to fetch next, or -1 if the list has none. The index counts all items, while
// sequence numbers leave out the init item, so with one they differ by a place. With m = 100, an
// init item, five segments and last = 102, the index is 102 - 100 + 1 + 1 = 4. The offset is then
// 3 and the sequence 103.
qint64 M3UStreamDownload::nextMediaSegmentIndex(const ExtendedM3U& p, bool hasLast, qint64 last, bool initWritten,
                                                qint64* sequence)
{
    const qint64 m = p.mediaPlaylistDetails.mediaSequence;
    const bool hasInit = p.hasMediaInitSegment();
    const qint64 n = p.items.size();
    qint64 index = 0;
    bool initCounted = false;
    if (hasLast && last >= m) {
        // The init item takes no number: segment m sits after it.
        if (last - m >= n)
            return -1;
        initCounted = hasInit;
        index = last - m + 1 + (hasInit ? 1 : 0);
    } else if (hasInit && (initWritten || hasLast)) {
        // A live window that moved past the last segment written: its first segment, the init item being in.
        initCounted = true;
        // With last = 50 and m = 60, segments 51 to 59 have left the window: index 1 is taken, and
        // its sequence is 60.
        index = 1;
    }
    // Everything listed is already written: with m = 100, three segments, no init item and last =
    // 102, the index is 3 and equals n.
    if (index >= n)
        return -1;
    // If the init item itself is next, index and offset are both 0 and the sequence is m, the
    // number of the media segment that follows it.
    const qint64 offset = index - (initCounted ? 1 : 0);
    // The limit is tested by subtraction, so the sum is formed only when it fits into 64 bits.
    if (offset > 0 && m > std::numeric_limits<qint64>::max() - offset)
        return -1;
    if (sequence)
        *sequence = m + offset;
    return index;
}

bool M3UStreamDownload::findNextMediaSegmentToDownload(qint64* sequence, QUrl* url) const
{
    if (!m_mediaPlaylist)
        return false;
    qint64 index = nextMediaSegmentIndex(*m_mediaPlaylist, m_info.resumeData.contains(kLastSequence),
                                               m_info.resumeData.value(kLastSequence).toLongLong(),
                                               initItemWritten(), sequence);
    if (index < 0)
        return false;
    if (skipsAdSegments()) {
        const auto& items = m_mediaPlaylist->items;
        qint64 skipped = 0;
        // Index and number move together: from index 4 and number 103, two ad titles in a row lead
        // to index 6 and number 105.
        while (index < items.size() && items.at(index).type == ExtendedM3UItem::MediaSegment
               && items.at(index).mediaSegment.title.startsWith(m_adTitlePrefix, Qt::CaseInsensitive)) {
            ++index;
            ++skipped;
        }
        // Ads reach to the end of the list, so there is nothing to fetch now. The caller then
        // reloads a live playlist and finalizes any other.
        if (index >= items.size())
            return false;
        if (sequence)
            *sequence += skipped;
    }
    // Item URIs may be relative and are resolved against the media playlist's URL.
    if (url)
        *url = m_info.resumeData.value(kMediaUrl).toUrl().resolved(QUrl(m_mediaPlaylist->items.at(index).uri));
    return true;
}

bool M3UStreamDownload::fileTailContinues() const
{
    // Ad segments skipped now were skipped when the bytes were written: the items right after
    // the last one counted are what follows in the file, unless a live window moved past them.
    const bool hasLast = m_info.resumeData.contains(kLastSequence);
    const qint64 last = m_info.resumeData.value(kLastSequence).toLongLong();
    qint64 first = -1;
    // Asks for the plain successor, without skipping ads: after 102 and two ads,
    // findNextMediaSegmentToDownload() would name 105, and the comparison with 103 below would
    // fail although nothing was lost.
    if (nextMediaSegmentIndex(*m_mediaPlaylist, hasLast, last, initItemWritten(), &first) < 0)
        return false;
    // With no number saved, only a playlist that is not live is taken to match the file from its
    // start.
    if (!hasLast)
        return !isLive();
    // With last = 102, a next number of 103 continues the file, while 110 means that 103 to 109
    // have left the window. The first condition keeps last + 1 from overflowing.
    return last < std::numeric_limits<qint64>::max() && first == last + 1;
}

// The centre of the segment phase, reached again after a batch and after a reload. It restarts an
// existing child, reloads a live playlist that has nothing new, finalizes when a complete playlist
// is used up, or builds and starts a new batch.
void M3UStreamDownload::continueToDownloadSegments()
{
    if (!isRunning())
        return;
    if (isStopping()) {
        continueToStop();
        return;
    }
    if (!m_mediaPlaylist) {
        stop(hlsError(2, 1180));
        return;
    }
    if (m_segmentsDownload) {
        if (!m_segmentsDownload->isRunning())
            m_segmentsDownload->doCommand(AdcStart);
        return;
    }
    if (isLive() && !findNextMediaSegmentToDownload(nullptr, nullptr)) {
        reloadPlaylist();
        return;
    }
    updateInfoByM3U();
    // updateInfoByM3U() can emit changed, and a receiver may have stopped the run.
    if (!isRunning() || isStopping())
        return;
    if (!findNextMediaSegmentToDownload(nullptr, nullptr)) {
        finalizeDownload();
        return;
    }
    const AbstractError error = createSegmentDownload();
    if (error.isError())
        stop(error);
    else
        m_segmentsDownload->doCommand(AdcStart);
}

void M3UStreamDownload::updateInfoByM3U()
{
    const bool live = isLive();
    const quint64 flags = live ? (m_info.flags | AbstractDownloadPersistentInfo::FlagEndlessStream)
                               : (m_info.flags & ~quint64(AbstractDownloadPersistentInfo::FlagEndlessStream));
    const int resume = live ? 2 : 1;
    // This runs before each new batch, so the signal is sent only on a real difference; otherwise
    // a live stream would report a change every time.
    if (flags != m_info.flags || resume != m_info.resumeSupport) {
        m_info.flags = flags;
        m_info.resumeSupport = resume;
        emitChanged(false);
    }
}

// Builds the segments child for one batch, which runs from the next item to the end of the list.
// When finalizing, the sources stay empty and the list counts as complete, so the child is left
// with just the existing file to finish.
AbstractError M3UStreamDownload::createSegmentDownload()
{
    QList<AbstractDownloadSourceInfo> sources;
    bool listComplete = true;
    bool tailContinues = false;
    qint64 sequence = -1;
    if (!(m_flags & CsfFinalizing) && findNextMediaSegmentToDownload(&sequence, nullptr)) {
        // Every segment's number must fit in 64 bits before the first one is fetched.
        if (m_mediaPlaylist->mediaPlaylistDetails.mediaSequence
            > std::numeric_limits<qint64>::max() - qint64(m_mediaPlaylist->items.size()))
            return hlsError(2, 1200);
        // The number alone cannot tell the init item from the segment after it, as both yield the
        // same sequence; initItemWritten() is passed along for that.
        const qint64 index = m_mediaPlaylist->findItemIndexBySequence(sequence, initItemWritten());
        if (index < 0 || index >= m_mediaPlaylist->items.size())
            return hlsError(2, 1205);
        const QUrl base = m_info.resumeData.value(kMediaUrl).toUrl();
        if (!base.isValid())
            return hlsError(2, 1210);
        // False for a live playlist: the end of this batch is not the end of the stream.
        listComplete = !isLive();
        // A playlist that is itself local may name local files. For a web playlist, one URL of
        // another scheme refuses the whole batch before anything is fetched.
        const bool webPlaylist = isWwwUrl(base);
        for (qint64 i = index; i < m_mediaPlaylist->items.size(); ++i) {
            const QUrl url = base.resolved(QUrl(m_mediaPlaylist->items.at(i).uri));
            // A server's playlist must not make us read local files or other schemes.
            if (webPlaylist && !isWwwUrl(url))
                return hlsError(2, 1212);
            sources << downloadSourceFromUrl(url);
        }
        // onSegmentDownloadSegmentFinished() counts up from here and gets no number from the
        // child, so the sources must stay in playlist order.
        m_nextSegmentSequence = sequence;
        tailContinues = fileTailContinues();
        // The init item has no number; this mark lets the first finished item pass without moving
        // the counter.
        m_batchStartsWithInit = m_mediaPlaylist->items.at(index).type == ExtendedM3UItem::MediaInitSegment;
        // The extension comes from the last source, since the first one may be the init item.
        nameOutputFile(sources.last().url);
    }
    releaseLater(m_segmentsDownload, this);
    m_segmentsDownload =
        trackQObject(new IndependentSegmentsDownloader(0, m_downloadsFactory, m_speedMeter, m_avMerger, nullptr));
    AbstractDownloadPersistentInfo info;
    setupChildOriginatorName(info);
    info.rarelySet.edit().originatorsNamesChain << QStringLiteral("Segments");
    info.destination = m_info.destination;
    info.flags = m_info.flags & ~quint64(AbstractDownloadPersistentInfo::FlagFinished);
    if (!childrenLog())
        info.flags |= AbstractDownloadPersistentInfo::FlagNoLogLines;
    // The child goes on writing the same file, and the sections in this list tell how much of it
    // is done.
    info.files = m_info.files;
    info.rarelySet.edit().preferredFileTitle = m_info.rarelySet->preferredFileTitle;
    info.rarelySet.edit().preferredFileExt = m_info.rarelySet->preferredFileExt;
    info.rarelySet.edit().userAgent = m_info.rarelySet->userAgent;
    info.webBrowser = m_info.webBrowser;
    info.existingFileReaction = m_info.existingFileReaction;
    // This is the child's own data, saved under one key of our record. It lets a new child take
    // over where an earlier one was stopped.
    if (m_info.resumeData.contains(kSegmentsResume))
        info.resumeData = m_info.resumeData.value(kSegmentsResume).toHash();
    if (!m_segmentsDownload->setInfo(info))
        OMX_LOG_DEFAULT << "ASSERTION FAILED: m_segmentsDownload->setInfo(info), m3ustreamdownload,1251";
    m_segmentsDownload->setSettings(m_settings);
    m_segmentsDownload->setNetworkSettings(m_networkSettings);
    m_segmentsDownload->setNetworkUsageSettings(m_networkUsageSettings);
    m_segmentsDownload->setWritersThread(m_writersThread);
    m_segmentsDownload->setSegmentsSources(sources, listComplete, listComplete);
    m_segmentsDownload->setFileTailContinuesList(tailContinues);
    // Connected after the child is set up, so changes that the setup itself reports do not come
    // back into our record.
    connect(m_segmentsDownload, &AbstractDownload::running, this, &M3UStreamDownload::onSegmentDownloadRunning);
    connect(m_segmentsDownload, &AbstractDownload::changed, this, &M3UStreamDownload::onSegmentDownloadChanged);
    connect(m_segmentsDownload, &IndependentSegmentsDownloader::segmentFinished, this,
            &M3UStreamDownload::onSegmentDownloadSegmentFinished);
    // The record the engine writes before a files operation must be the current one.
    connect(m_segmentsDownload, &AbstractDownload::performingFilesOperations, this, [this](bool performing) {
        flushChanged();
        signalPerformingFilesOperations(performing);
    });
    // The question goes up as this download's own, and the answer comes back down through
    // fileExistsAction().
    connect(m_segmentsDownload, &AbstractDownload::fileExistsActionRequired, this,
            &AbstractDownload::fileExistsActionRequired);
    connect(m_segmentsDownload, &AbstractDownload::fileExistsActionApplied, this,
            &AbstractDownload::fileExistsActionApplied);
    return {};
}

void M3UStreamDownload::nameOutputFile(const QUrl& mediaSegment)
{
    // A name once given stays, so later batches and resumed runs write to the same file.
    if (!m_info.files.isEmpty() && !m_info.files.first().path.isEmpty())
        return;
    if (m_info.destination.type != DdtFolder || m_info.destination.path.isEmpty())
        return;
    // Left to the segments, the file would take the first segment's name and meet another download's file.
    QString title = m_info.rarelySet->preferredFileTitle;
    // completeBaseName() removes just the last suffix: "show.hd.m3u8" gives "show.hd".
    if (title.isEmpty())
        title = QFileInfo(m_info.source.url.path()).completeBaseName();
    // Control characters and those that Windows forbids in file names become underscores: "a:b?"
    // turns into "a_b_".
    for (QChar& c : title)
        if (c < QLatin1Char(' ') || QStringLiteral("\\/:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    // An empty title, or one with a leading dot such as "..", gives way to a fixed name.
    if (title.isEmpty() || title.startsWith(QLatin1Char('.')))
        title = QStringLiteral("stream");
    QString ext = m_info.rarelySet->preferredFileExt;
    if (ext.isEmpty()) {
        ext = QFileInfo(mediaSegment.path()).suffix().toLower();
        // Fragmented MP4 pieces make an MP4 file.
        static const QStringList fmp4{"m4s", "m4f", "cmfv", "mp4", "m4v"};
        if (fmp4.contains(ext))
            ext = QStringLiteral("mp4");
    }
    // The extension can come from a server's URL and becomes part of a path, so an empty one or
    // one that could change the folder is replaced.
    if (ext.isEmpty() || !AbstractDownloadFileNames::isSafeRelativePath(ext) || ext.contains(QLatin1Char('/')))
        ext = QStringLiteral("ts");
    const QString folder = AbstractDownloadFileNames::withTrailingSlash(m_info.destination.path);
    const QString partial = m_settings.partialDownloadFileSuffix.isEmpty()
        ? QString()
        : QLatin1Char('.') + m_settings.partialDownloadFileSuffix;
    const QString wanted = AbstractDownloadFileNames::limitFileNameLength(folder + title + QLatin1Char('.') + ext);
    // Free as a final name and as a partial one; the number goes before the extension, the suffix after.
    QString path = AbstractDownloadFileNames::uniqueFileName(wanted + partial, partial).first;
    // The unique name was sought with the partial suffix on it, while the record keeps the final
    // name: "show.ts.part" loses its last five characters and becomes "show.ts".
    path.chop(partial.size());
    // value(0) yields a default entry for an empty list and a copy of the first file otherwise, so
    // the other fields of an existing entry survive. The path is stored relative to the
    // destination folder.
    AbstractDownloadFileInfo file = m_info.files.value(0);
    file.path = path.mid(folder.size());
    if (m_info.files.isEmpty())
        m_info.files.append(file);
    else
        m_info.files.first() = file;
}

void M3UStreamDownload::takeFiles(const QList<AbstractDownloadFileInfo>& files)
{
    // The segments take their type from the server; a parent that planned an audio or a video part needs its own.
    const int planned = m_info.files.isEmpty() ? UnknownFile : m_info.files.first().details->type;
    // Replaces the whole list, which is why the planned type had to be read first.
    m_info.files = files;
    if (planned != UnknownFile && !m_info.files.isEmpty())
        m_info.files.first().details.edit().type = planned;
}

void M3UStreamDownload::takeSegmentsFilesAndResumeData()
{
    takeFiles(m_segmentsDownload->info().files);
    if (!m_info.files.isEmpty())
        m_info.allFilesType = m_info.files.first().details->type;
    // Taken together with the files from the same state of the child, so a record saved at any
    // moment holds a file list and resume data that match.
    m_info.resumeData.insert(kSegmentsResume, m_segmentsDownload->info().resumeData);
}

void M3UStreamDownload::onSegmentDownloadSegmentFinished()
{
    if (!isRunning() || sender() != m_segmentsDownload)
        return;
    // The number and the byte count it belongs to are saved together.
    takeSegmentsFilesAndResumeData();
    // With the init item first and m_nextSegmentSequence at 100, the first finished item just
    // clears the mark. The second saves 100 as the last number and moves the counter to 101.
    if (m_batchStartsWithInit) {
        m_batchStartsWithInit = false;
    } else {
        m_info.resumeData.insert(kLastSequence, m_nextSegmentSequence);
        ++m_nextSegmentSequence;
    }
    // Critical, so the record follows within the saver's second; the file's own length covers a kill before it.
    emitChangedSoon(true);
}

void M3UStreamDownload::onSegmentDownloadChanged(bool criticalChange)
{
    if (!isRunning() || sender() != m_segmentsDownload)
        return;
    // Bytes of a segment still under way update the file and the resume data here; the sequence
    // number moves only when the segment is finished.
    takeSegmentsFilesAndResumeData();
    emitChangedSoon(criticalChange);
}

void M3UStreamDownload::onSegmentDownloadRunning(bool isRunning)
{
    if (!this->isRunning() || sender() != m_segmentsDownload)
        return;
    log(QStringLiteral("downloading media playlist segments: ") + (isRunning ? "1" : "0"));
    if (isRunning)
        return;
    IndependentSegmentsDownloader* child = m_segmentsDownload;
    // Detached first, so the calls below see no segments child and can create the next one. From
    // here on each way out has to release the old child itself.
    m_segmentsDownload = nullptr;
    // Looked at before the stop state: a child that completed the file counts as success even if a
    // stop arrived meanwhile.
    if (child->info().isFinished()) {
        m_info.resumeData.remove(kFinalizing);
        takeFiles(child->info().files);
        if (!m_info.files.isEmpty())
            m_info.allFilesType = m_info.files.first().details->type;
        // Only the child's data and the finalizing mark are removed; the playlist texts and the
        // last sequence number stay in the record.
        m_info.resumeData.remove(kSegmentsResume);
        m_info.setFinished(true, true);
        emitChanged(true);
        m_flags &= ~CsfFinalizing;
        OMX_LOG_DEFAULT << logHeader() << "finished";
        releaseLater(child, this);
        stop(AbstractError());
        return;
    }
    const AbstractError childError = child->lastError();
    // A failed finalization is recorded even during a stop, through recordError. The finalizing
    // key stays in the record, so the next start() tries this step again.
    if (m_flags & CsfFinalizing) {
        m_flags &= ~CsfFinalizing;
        if (childError.isError()) {
            releaseLater(child, this);
            stop(childError, true);
            return;
        }
    }
    // The child's last resume data remains in the record, and the next run's child continues from
    // it.
    if (isStopping()) {
        releaseLater(child, this);
        continueToStop();
        return;
    }
    if (childError.isError()) {
        releaseLater(child, this);
        stop(childError);
        return;
    }
    takeFiles(child->info().files);
    // The batch is used up but the stream is not over. This data described that batch alone; the
    // next one is found through the saved sequence number.
    m_info.resumeData.remove(kSegmentsResume);
    releaseLater(child, this);
    emitChanged(false);
    continueToDownloadSegments();
}

void M3UStreamDownload::finalizeDownload()
{
    if (!isRunning() || (m_flags & CsfFinalizing))
        return;
    // Set before the child is created: createSegmentDownload() sees it and passes no sources. It
    // also makes a repeated call return at once.
    m_flags |= CsfFinalizing;
    // With no bytes written there is nothing for a child to complete, so the record is marked
    // finished right here and the run ends without an error.
    if (m_info.files.isEmpty() || m_info.files.first().path.isEmpty() || !firstFileHasData()) {
        m_info.resumeData.remove(kFinalizing);
        m_info.setFinished(true, true);
        emitChanged(true);
        m_flags &= ~CsfFinalizing;
        stop(AbstractError());
        return;
    }
    // Saved before the work begins, so a run cut off during finalizing is taken up at this step by
    // the next start().
    if (!m_info.resumeData.contains(kFinalizing)) {
        m_info.resumeData.insert(kFinalizing, true);
        emitChanged(false);
    }
    const AbstractError error = createSegmentDownload();
    if (error.isError()) {
        m_flags &= ~CsfFinalizing;
        stop(error);
        return;
    }
    m_segmentsDownload->doCommand(AdcStart);
}

void M3UStreamDownload::reloadPlaylist()
{
    if (!isRunning())
        return;
    // The reloader is made once and then reused for further reloads. It starts from the media
    // playlist and the master held at that moment.
    if (!m_playlistReloader) {
        const QUrl url = m_info.resumeData.value(kMediaUrl).toUrl();
        if (!url.isValid()) {
            stop(hlsError(2, 1365));
            return;
        }
        if (!m_mediaPlaylist) {
            stop(hlsError(2, 1372));
            return;
        }
        AbstractDownloadPersistentInfo named;
        setupChildOriginatorName(named);
        const QStringList chain = named.rarelySet->originatorsNamesChain;
        releaseLater(m_playlistReloader, this);
        m_playlistReloader = trackQObject(new M3UMediaPlaylistReloader(chain, downloadSourceFromUrl(url),
                                                                       m_mediaPlaylist, m_masterPlaylist,
                                                                       m_downloadsFactory, m_speedMeter, QDateTime()));
        m_playlistReloader->setUserAgent(m_info.rarelySet->userAgent);
        connect(m_playlistReloader, &M3UMediaPlaylistReloader::running, this,
                &M3UStreamDownload::onMediaPlaylistReloaderRunning);
        connect(m_playlistReloader, &M3UMediaPlaylistReloader::connectionsMapChangedDelta, this,
                &AbstractDownload::connectionsMapChangedDelta);
    }
    if (!m_playlistReloader->isRunning())
        m_playlistReloader->reload();
}

void M3UStreamDownload::onMediaPlaylistReloaderRunning(bool isRunning)
{
    if (!this->isRunning() || sender() != m_playlistReloader)
        return;
    log(QStringLiteral("reloading media playlist: ") + (isRunning ? "1" : "0"));
    if (isRunning)
        return;
    if (isStopping()) {
        continueToStop();
        return;
    }
    // A running batch keeps the playlist it was built from, so the reloaded one is not taken over
    // here.
    if (m_segmentsDownload && m_segmentsDownload->isRunning())
        return;
    const AbstractError error = m_playlistReloader->lastError();
    if (error.isError()) {
        log(QStringLiteral("failed to reload media playlist: ") + errorToText(error));
        // The server took the playlist away: the stream is over.
        if (error.category == "HttpError" && error.code == 404)
            finalizeDownload();
        else
            stop(error);
        return;
    }
    log(QStringLiteral("reloaded media playlist: changes detected."));
    const QString text = m_playlistReloader->playlistText();
    if (text.isEmpty()) {
        stop(hlsError(2, 1457));
        return;
    }
    // The parsed form and its text are replaced together, so a resumed run parses the same
    // playlist that this one goes on with.
    m_mediaPlaylist = m_playlistReloader->playlist();
    m_info.resumeData.insert(kMedia, text);
    emitChanged(false);
    // Receivers of the signal above may have ended the run.
    if (this->isRunning())
        continueToDownloadSegments();
}

void M3UStreamDownload::emitChanged(bool critical)
{
    // A change still waiting is merged into this one: a pending critical change and a plain call
    // give a single critical signal.
    critical = critical || m_changePendingCritical;
    // Reset before the signal is sent, so a change that a receiver causes in response is kept as a
    // new one.
    m_changePending = m_changePendingCritical = false;
    if (m_changeTimer)
        m_changeTimer->stop();
    emit changed(critical);
}

void M3UStreamDownload::emitChangedSoon(bool critical)
{
    m_changePending = true;
    m_changePendingCritical = m_changePendingCritical || critical;
    if (!m_changeTimer) {
        m_changeTimer = new QTimer(this);
        m_changeTimer->setSingleShot(true);
        m_changeTimer->setInterval(kSegmentsChangeMs);
        connect(m_changeTimer, &QTimer::timeout, this, &M3UStreamDownload::flushChanged);
    }
    // A running timer is not restarted: with changes every 10 ms the signal still goes out after
    // 50 ms, instead of being put off for as long as they keep coming.
    if (!m_changeTimer->isActive())
        m_changeTimer->start();
}

void M3UStreamDownload::flushChanged()
{
    // Passing false is enough, because emitChanged() adds the pending critical mark itself.
    // Without a waiting change no signal is sent.
    if (m_changePending)
        emitChanged(false);
}
