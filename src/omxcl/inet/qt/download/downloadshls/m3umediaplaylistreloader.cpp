/*
 * Keeps a live media playlist current through a loop of timed fetches. reload() starts a run,
 * schedule() fetches at once or arms the timer, and fetch() starts a child download whose end
 * comes back to onDownloadRunning(). The body is parsed and compared with the playlist held:
 * nothing new leads back to schedule(), while news or an error ends the run in finishRun().
 * Listeners follow a run through running(true) and running(false), then read lastError() and
 * playlist().
 */
#include "m3umediaplaylistreloader.h"

#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadssimplefactory.h"
#include "inet/qt/download/abstractdownloadsspeedmeter.h"
#include "m3u.h"
#include "m3uplaylistsize.h"
#include "m3ureloadtimer.h"
#include "qtappdefaultlogger.h"
#include "qtapplogger.h"
#include "qtapplogstream.h"

#include <limits>

namespace {

// The second number goes into the source text, so failures that share a code can be told apart, as
// with 2 and "m3umediaplaylistreloader,198".
AbstractError reloaderError(int code, int line)
{
    return genericError(code, "m3umediaplaylistreloader," + std::to_string(line));
}

// Index of the first media segment: an init segment takes up item 0 but has no media sequence
// number, so counts and comparisons must leave it out.
qint64 segmentsStart(const ExtendedM3U& playlist)
{
    return playlist.hasMediaInitSegment() ? 1 : 0;
}

} // namespace

M3UMediaPlaylistReloader::M3UMediaPlaylistReloader(const QStringList& originatorsNamesChain,
                                                   const AbstractDownloadSourceInfo& source,
                                                   const QSharedPointer<ExtendedM3U>& playlist,
                                                   const QSharedPointer<ExtendedM3U>& masterPlaylist,
                                                   const QWeakPointer<AbstractDownloadsSimpleFactory>& downloadsFactory,
                                                   const QSharedPointer<AbstractDownloadsSpeedMeter>& speedMeter,
                                                   const QDateTime& lastReloadTime, QObject* parent)
    : QObject(parent), m_originatorsNamesChain(originatorsNamesChain), m_source(source), m_playlist(playlist),
      m_masterPlaylist(masterPlaylist), m_downloadsFactory(downloadsFactory), m_speedMeter(speedMeter),
      m_lastReloadTime(lastReloadTime), m_clock([] { return QDateTime::currentDateTime(); })
{
    // Goes through setTimer() so that the default timer gets the same parent and connection as one
    // set later.
    setTimer(new M3UReloadTimer);
}

M3UMediaPlaylistReloader::~M3UMediaPlaylistReloader()
{
    // Disconnected first, so that nothing the download emits while it is deleted reaches a
    // half-destroyed reloader.
    if (m_playlistDownload) {
        m_playlistDownload->disconnect(this);
        delete m_playlistDownload;
    }
}

void M3UMediaPlaylistReloader::setClock(Clock clock)
{
    // An empty function brings back the system clock, so m_clock can be called at any time.
    m_clock = clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); });
}

void M3UMediaPlaylistReloader::setTimer(M3UReloadTimer* timer)
{
    // Setting the current timer again must do nothing, or the delete below would destroy the very
    // timer being installed.
    if (!timer || timer == m_timer)
        return;
    delete m_timer;
    m_timer = timer;
    m_timer->setParent(this);
    connect(m_timer, &M3UReloadTimer::timeout, this, &M3UMediaPlaylistReloader::onTimer);
}

QtConnectionsMap M3UMediaPlaylistReloader::connectionsMap() const
{
    return m_playlistDownload ? m_playlistDownload->connectionsMap() : QtConnectionsMap();
}

// A playlist with an end mark or of type VOD gets no further segments. Null counts as not
// reloadable.
bool M3UMediaPlaylistReloader::isPlaylistReloadable(const ExtendedM3U* playlist)
{
    return playlist && !playlist->mediaPlaylistDetails.endList
        && playlist->mediaPlaylistDetails.playlistType != ExtendedM3UMediaPlaylistDetails::Vod;
}

// In milliseconds. A target of 6 gives 6000 after a change and 3000 after a fetch that brought
// nothing new; a target of 0 gives 5000 and 2500.
qint64 M3UMediaPlaylistReloader::reloadInterval(const ExtendedM3U& playlist, bool unchanged)
{
    const quint32 target = playlist.mediaPlaylistDetails.targetDuration;
    // A 32-bit target times 1000 does not fit an int.
    const qint64 interval = target ? qint64(target) * 1000 : 5000;
    return unchanged ? interval / 2 : interval;
}

void M3UMediaPlaylistReloader::reload()
{
    if (m_running)
        return;
    m_abortRequested = false;
    m_finishing = false;
    m_running = true;
    // Sent before the check, so that even a run refused at once shows listeners a start and an
    // end. A slot may abort here; finishRun() and schedule() then find m_running false and do
    // nothing.
    emit running(true);
    if (!isPlaylistReloadable(m_playlist.data())) {
        finishRun(reloaderError(7, 115));
        return;
    }
    schedule();
}

void M3UMediaPlaylistReloader::schedule()
{
    if (!m_running || m_timer->isActive())
        return;
    // Without an earlier fetch there is nothing to wait for.
    if (!m_lastReloadTime.isValid()) {
        fetch();
        return;
    }
    const qint64 interval = reloadInterval(*m_playlist, m_unchanged);
    // A clock set back must not stretch the wait past one interval.
    const qint64 elapsed = qMax<qint64>(0, m_lastReloadTime.msecsTo(m_clock()));
    // With an interval of 6000 and 2500 elapsed the timer gets 3500.
    if (elapsed >= interval)
        fetch();
    else
        m_timer->start(interval - elapsed);
}

void M3UMediaPlaylistReloader::onTimer()
{
    fetch();
}

void M3UMediaPlaylistReloader::fetch()
{
    if (!m_running)
        return;
    // Stamped as the fetch starts and before anything can fail, so the interval runs from request
    // to request and a failed attempt counts too.
    m_lastReloadTime = m_clock();
    if (m_playlistDownload) {
        finishRun(reloaderError(2, 198));
        return;
    }
    // Held as a strong reference until the end of the method, so the factory can't go away during
    // createDownload().
    const auto factory = m_downloadsFactory.toStrongRef();
    if (!factory) {
        finishRun(reloaderError(2, 203));
        return;
    }
    AbstractDownloadPersistentInfo child;
    child.rarelySet.edit().originatorsNamesChain = m_originatorsNamesChain;
    child.rarelySet.edit().originatorsNamesChain << QStringLiteral("PlaylistReloader");
    child.source = m_source;
    child.rarelySet.edit().userAgent = m_userAgent;
    child.moduleUid = QStringLiteral("downloadsweb");
    child.flags |= 0x200;
    const QtAppLogger* logger = QtAppDefaultLogger::instance();
    if (!logger || logger->verbosityLevel() != 4)
        child.flags |= AbstractDownloadPersistentInfo::FlagNoLogLines;
    AbstractError error;
    std::unique_ptr<AbstractDownload> d =
        factory->createDownload(true, child, &error, QStringLiteral("downloadsweb"), 0, nullptr);
    if (!d) {
        finishRun(error.isError() ? error : reloaderError(2, 203));
        return;
    }
    // From here the raw pointer is the reloader's to free, in removeDownload() or the destructor.
    m_playlistDownload = d.release();
    if (m_speedMeter)
        m_speedMeter->registerDownload(m_playlistDownload);
    // Connected before the start command, so an end reported during that command is not missed.
    connect(m_playlistDownload, &AbstractDownload::running, this, &M3UMediaPlaylistReloader::onDownloadRunning);
    connect(m_playlistDownload, &AbstractDownload::connectionsMapChangedDelta, this,
            &M3UMediaPlaylistReloader::connectionsMapChangedDelta);
    // Stopped before it holds the whole body; its end reports the size.
    AbstractDownload* fetching = m_playlistDownload;
    connect(fetching, &AbstractDownload::changed, this, [fetching] {
        if (fetching->isRunning() && isM3UPlaylistTooLarge(fetching->info()))
            fetching->doCommand(AdcStop);
    });
    m_playlistDownload->doCommand(AdcStart);
}

// Acts on the end of the current download; a signal from any other sender is ignored. The size is
// tested before isFinished(), because a download stopped for its size is unfinished too and would
// otherwise be reported with the wrong error.
void M3UMediaPlaylistReloader::onDownloadRunning(bool isRunning)
{
    if (isRunning || !m_running || sender() != m_playlistDownload)
        return;
    if (m_abortRequested) {
        finishRun(reloaderError(4, 260));
        return;
    }
    const AbstractDownloadPersistentInfo& info = m_playlistDownload->info();
    if (isM3UPlaylistTooLarge(info)) {
        finishRun(reloaderError(7, 270));
        return;
    }
    if (!info.isFinished()) {
        finishRun(info.lastError->isError() ? info.lastError.get() : reloaderError(2, 260));
        return;
    }
    // Copied before the download is let go, since info refers into it. The download has to go
    // first, because processFetched() may lead straight to another fetch(), which takes a leftover
    // download as an error.
    const QByteArray bytes = info.destination.data;
    removeDownload();
    processFetched(bytes);
}

void M3UMediaPlaylistReloader::processFetched(const QByteArray& bytes)
{
    const QString text = QString::fromUtf8(bytes);
    AbstractError error;
    const M3U m3u = M3U::parse(text, &error);
    auto next = QSharedPointer<ExtendedM3U>::create();
    if (!error.isError())
        *next = ExtendedM3U::parse(m3u, m_masterPlaylist.data(), &error);
    if (error.isError()) {
        finishRun(error);
        return;
    }
    // On an error m_unchanged keeps its old value, as checkContinuation() writes it just on
    // success.
    error = checkContinuation(*m_playlist, *next, &m_unchanged);
    if (error.isError()) {
        finishRun(error);
        return;
    }
    if (!m_unchanged) {
        // Stored before finishRun(), so slots on running(false) already see the new playlist.
        m_playlist = next;
        m_playlistText = text;
        finishRun(AbstractError());
        return;
    }
    schedule();
}

// Compares by media sequence number: the difference says how many old segments have left the
// front, and the rest must reappear at the start of the new playlist. A sequence that goes back,
// or a changed kind, is refused.
AbstractError M3UMediaPlaylistReloader::checkContinuation(const ExtendedM3U& p, const ExtendedM3U& n, bool* unchanged)
{
    const auto& pd = p.mediaPlaylistDetails;
    const auto& nd = n.mediaPlaylistDetails;
    if (n.type() != p.type() || n.independentSegments != p.independentSegments
        || nd.playlistType != pd.playlistType || nd.mediaSequence < pd.mediaSequence) {
        OMX_LOG_DEFAULT << "[M3UMediaPlaylistReloader]: WARNING: reloaded playlist is not compatible";
        return reloaderError(1, 335);
    }
    qint64 removed = 0;
    // A difference too large for qint64 is capped, which still means that no old segment remains.
    if (__builtin_sub_overflow(nd.mediaSequence, pd.mediaSequence, &removed))
        removed = std::numeric_limits<qint64>::max();
    const qint64 pStart = segmentsStart(p), nStart = segmentsStart(n);
    const qint64 pCount = p.items.size() - pStart, nCount = n.items.size() - nStart;
    // Old sequence 10 with 5 segments and new sequence 12 with 6 give removed 2 and overlap 3: old
    // segments 2 to 4 must match new 0 to 2 in type and URI. With removed at 5 or more there is
    // nothing to compare.
    if (removed < pCount) {
        const qint64 overlap = pCount - removed;
        // Fewer new segments than the overlap means some vanished from the end, which is no
        // continuation.
        bool same = nCount >= overlap;
        for (qint64 k = 0; same && k < overlap; ++k) {
            const ExtendedM3UItem& a = p.items.at(pStart + removed + k);
            const ExtendedM3UItem& b = n.items.at(nStart + k);
            same = a.type == b.type && a.uri == b.uri;
        }
        if (!same) {
            OMX_LOG_DEFAULT << "[M3UMediaPlaylistReloader]: WARNING: reloaded playlist's media segments are not "
                               "compatible";
            return reloaderError(1, 363);
        }
    }
    // In the example above 5 - 2 is 3, so 6 new segments are news, while 3 would be none although
    // the window moved. An end mark that appears counts as news by itself.
    if (unchanged)
        *unchanged = pCount - removed == nCount && nd.endList == pd.endList;
    return {};
}

// The single exit for fetch results and errors. m_finishing keeps a nested call, made while
// removeDownload() stops the download, from ending the run twice. All state is settled before
// running(false), because a slot may call reload() right away.
void M3UMediaPlaylistReloader::finishRun(const AbstractError& error)
{
    if (!m_running || m_finishing)
        return;
    m_finishing = true;
    m_timer->stop();
    removeDownload();
    m_lastError = error;
    m_running = false;
    m_finishing = false;
    m_abortRequested = false;
    emit running(false);
}

// The member is cleared first, so nested calls find no download, and the signals are cut before
// the stop, so the end doesn't come back to onDownloadRunning(). Deletion is deferred because this
// may run inside one of the download's own signals.
void M3UMediaPlaylistReloader::removeDownload()
{
    AbstractDownload* d = m_playlistDownload;
    m_playlistDownload = nullptr;
    if (!d)
        return;
    d->disconnect(this);
    if (d->isRunning())
        d->doCommand(AdcStop);
    d->deleteLater();
}

// With a download under way this just asks it to stop, and onDownloadRunning() then ends the run
// with code 4. While waiting for the timer no such signal would come, so the run ends here.
void M3UMediaPlaylistReloader::abort()
{
    if (!m_running || m_finishing)
        return;
    m_abortRequested = true;
    if (m_playlistDownload) {
        m_playlistDownload->doCommand(AdcStop);
        return;
    }
    m_timer->stop();
    m_running = false;
    m_abortRequested = false;
    emit running(false);
}
