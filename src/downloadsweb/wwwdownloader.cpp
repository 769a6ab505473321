#include "wwwdownloader.h"

#include "data/qt/filedataasyncwriter.h"
#include "qtapplogstream.h"
#include "qtcurlmulti.h"
#include "wwwcontentdecoder.h"
#include "wwwdownloadsection.h"
#include "wwwerrors.h"
#include "wwwfilename.h"
#include "wwwkeptanswers.h"

#include <QMutex>
#include <QThread>
#include <QElapsedTimer>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <functional>
#include <utility>

namespace {

// A connection's hand-over buffer holds one block, no more: a libcurl buffer
// that crosses its end goes on in the next one.
constexpr qint64 kHandOverSize = 512 << 10;
// Where a segmented transfer's blocks end in the file, past each 512 KiB boundary. A block
// over a whole aligned 512 KiB lets the page cache take one large folio for it, and on a
// guest that gives its freed memory back to the host those come from pages the host took
// back, faulted in and zeroed one by one: two threads writing a GiB in 512 KiB blocks took
// 0.5 to 4.1 s of system time aligned (most runs above 2 s), 0.37 to 0.49 s off by 64 KiB.
constexpr qint64 kBlockPhase = 64 << 10;
// Bytes handed to the writers and not yet written; past it the connections pause.
// Kept short: the writer outruns the network but while the kernel throttles
// dirty pages, and then a longer queue is only memory (12 MiB cost 8 MiB of peak;
// at 4 MiB the buffers kept for reuse cost 1 to 5 MiB more).
constexpr qint64 kMaxInFlight = 2 << 20;
constexpr qint64 kMinSplit = 2 << 20;
// Bytes a file's connection lets wait on its socket before it reads them.
constexpr int kReadBatch = 256 << 10;
constexpr qint64 kSplitAlign = 64 << 10;
constexpr int kMaxReopenPerSection = 2;

std::atomic<qlonglong> g_connectionIds{0};

// Open connections of all web downloads per host, so that together they stay
// within the engine's per-server and total limits.
struct ModuleConnections
{
    QMutex mutex;
    QHash<QtHostAndPort, int> perHost;
    int total = 0;
    // Runs that found no room, each told once at the next close in its own
    // thread; a downloader leaves before it goes, so each entry is alive.
    QHash<WwwDownloader*, std::function<void()>> waiting;
    quint64 waits = 0;
    quint64 closes = 0;
};

ModuleConnections& moduleConnections()
{
    static ModuleConnections instance;
    return instance;
}

void countConnection(const QtHostAndPort& hp, int delta)
{
    ModuleConnections& m = moduleConnections();
    QMutexLocker lock(&m.mutex);
    m.total += delta;
    if ((m.perHost[hp] += delta) <= 0)
        m.perHost.remove(hp);
    if (delta >= 0)
        return;
    ++m.closes;
    // Every waiter looks again: the limits are per host and in total, and a
    // look that finds no room waits for the next close.
    for (auto it = m.waiting.cbegin(); it != m.waiting.cend(); ++it)
        QMetaObject::invokeMethod(it.key(), it.value(), Qt::QueuedConnection);
    m.waiting.clear();
}

// Looks and counts under one lock: two downloads in two threads never both
// take the last connection the user's limits leave.
// With `waiter` given, a run that finds no room has `retry` called in its
// thread at the next close, decided under the same lock.
bool reserveConnection(const QtHostAndPort& hp, int perServer, int total, WwwDownloader* waiter = nullptr,
                       std::function<void()> retry = {})
{
    ModuleConnections& m = moduleConnections();
    QMutexLocker lock(&m.mutex);
    if ((perServer > 0 && m.perHost.value(hp) >= perServer) || (total > 0 && m.total >= total)) {
        if (waiter && !m.waiting.contains(waiter)) {
            ++m.waits;
            m.waiting.insert(waiter, std::move(retry));
        }
        return false;
    }
    ++m.total;
    ++m.perHost[hp];
    return true;
}

void stopWaitingForRoom(WwwDownloader* waiter)
{
    ModuleConnections& m = moduleConnections();
    QMutexLocker lock(&m.mutex);
    m.waiting.remove(waiter);
}

} // namespace

bool wwwAimAtResolvedUrl(WwwRequest& request, const QUrl& resolved, const QList<QNetworkCookie>& cookies)
{
    const QString scheme = resolved.scheme().toLower();
    if (request.post || !resolved.isValid() || resolved == request.url
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    const auto port = [](const QUrl& url) { return url.port(url.scheme().toLower() == QLatin1String("https") ? 443 : 80); };
    const bool sameOrigin = scheme == request.url.scheme().toLower()
        && resolved.host().compare(request.url.host(), Qt::CaseInsensitive) == 0 && port(resolved) == port(request.url);
    if (!sameOrigin) {
        // As libcurl along the redirects: the link's login stays with the link's host.
        request.user.clear();
        request.password.clear();
        request.headers.removeIf([](const QPair<QByteArray, QByteArray>& h) {
            return h.first.compare("Authorization", Qt::CaseInsensitive) == 0
                || h.first.compare("Cookie", Qt::CaseInsensitive) == 0;
        });
    }
    // What the chain set, each cookie with its domain: libcurl sends a host only its own.
    request.cookies = cookies;
    request.url = resolved;
    return true;
}

WwwRoomCounts wwwRoomCounts()
{
    ModuleConnections& m = moduleConnections();
    QMutexLocker lock(&m.mutex);
    return {m.waits, m.closes};
}

qint64 wwwHandOverRoom(qint64 fileOffset)
{
    const qint64 intoBlock = ((fileOffset - kBlockPhase) % kHandOverSize + kHandOverSize) % kHandOverSize;
    return kHandOverSize - intoBlock;
}

struct WwwDownloader::Connection
{
    std::unique_ptr<WwwDownloadSection> section;
    int sectionIndex = 0;
    qint64 pos = 0;       // resource offset of the next byte
    qint64 end = -1;      // last resource offset wanted; -1: to the end
    qint64 requestedFrom = -1;
    bool first = false;
    bool done = false;
    qlonglong id = 0;
    QtHostAndPort hp;
    // Counted under the limits and in the connections map; an answer kept by a query opens none.
    bool counted = true;
    QByteArray pending;
    QPointer<FileDataAsyncWriter> writer;
    // The file offset where a writer that opens with its first data starts; -1: opened at once.
    qint64 writeAt = -1;
    bool writerClosed = false;
    // Undoes a content-coding the server applied unasked to the whole answer.
    std::unique_ptr<WwwContentDecoder> decoder;
    bool decodeFailed = false;
};

// What a share tells its owner: written in the receive thread, read in the owner's.
struct WwwDownloader::ShareState
{
    QMutex mutex;
    QList<AbstractDownloadFileSection> sections;
    // Ranges one part gave the other at its request, until the other takes them.
    QList<AbstractDownloadFileSection> toOwner;
    QList<AbstractDownloadFileSection> toShare;
    // Set when the owner has taken the sections back: a share's later look (a last tick before
    // its deletion) must not put them here a second time, counted twice in the record.
    bool absorbed = false;
    std::atomic<qint64> bodyReceived{0};
    std::atomic<qint64> headerReceived{0};
    std::atomic<qint64> sent{0};
    std::atomic<int> connections{0};
    std::atomic<bool> progressed{false};
    std::atomic<bool> remoteChanged{false};
};

WwwDownloader::WwwDownloader(QObject* parent)
    : QObject(parent), m_tokens(std::make_shared<std::atomic<qint64>>(0)), m_maxInFlight(kMaxInFlight)
{
}

WwwDownloader::~WwwDownloader()
{
    m_running = false;
    stopWaitingForRoom(this);
    if (WwwDownloader* share = std::exchange(m_share, nullptr)) {
        share->disconnect(this);
        // Its queued writes land before this returns, as this part's do.
        if (share->thread()->isRunning())
            QMetaObject::invokeMethod(share, [share] { delete share; }, Qt::BlockingQueuedConnection);
        else
            delete share;
    }
    for (auto& c : m_connections_) {
        if (!c->done) {
            c->section->abort();
            c->done = true;
            if (c->counted)
                countConnection(c->hp, -1);
        }
    }
    for (FileDataAsyncWriter* w : takeWriters()) {
        // Cut the writer's signals first: its deletion in its own thread
        // then never meets this destructor walking its connections. Its
        // queued opens and writes land before this returns, not later in a
        // file removed or begun anew by then.
        w->disconnect(this);
        w->closeAndWait();
        w->deleteLater();
    }
}

qint64 WwwDownloader::ownDoneBytes() const
{
    qint64 done = 0;
    for (int i = 0; i < m_sections.size(); ++i)
        if (!m_sectionGiven.value(i))
            done += m_sections.at(i).done;
    return done;
}

qint64 WwwDownloader::doneBytes() const
{
    qint64 done = ownDoneBytes();
    if (m_shareState) {
        QMutexLocker lock(&m_shareState->mutex);
        for (const auto& s : std::as_const(m_shareState->sections))
            done += s.done;
        for (const auto& s : std::as_const(m_shareState->toOwner))
            done += s.done;
        for (const auto& s : std::as_const(m_shareState->toShare))
            done += s.done;
    }
    return done;
}

QList<AbstractDownloadFileSection> WwwDownloader::sections() const
{
    QList<AbstractDownloadFileSection> out;
    for (int i = 0; i < m_sections.size(); ++i)
        if (!m_sectionGiven.value(i))
            out.append(m_sections.at(i));
    if (m_shareState) {
        QMutexLocker lock(&m_shareState->mutex);
        out += m_shareState->sections;
        out += m_shareState->toOwner;
        out += m_shareState->toShare;
    }
    return out;
}

qint64 WwwDownloader::bytesSent() const
{
    qint64 sent = m_sentBefore;
    for (const auto& c : m_connections_)
        sent += c->section->sentBytes();
    return sent + (m_shareState ? m_shareState->sent.load(std::memory_order_relaxed) : 0);
}

qint64 WwwDownloader::bodyBytesReceived() const
{
    return m_bodyReceived + (m_shareState ? m_shareState->bodyReceived.load(std::memory_order_relaxed) : 0);
}

qint64 WwwDownloader::headerBytesReceived() const
{
    return m_headerReceived + (m_shareState ? m_shareState->headerReceived.load(std::memory_order_relaxed) : 0);
}

bool WwwDownloader::takeProgress()
{
    const bool own = std::exchange(m_progressed, false);
    const bool shared = m_shareState && m_shareState->progressed.exchange(false);
    return own || shared;
}

bool WwwDownloader::remoteChanged() const
{
    return m_remoteChanged || (m_shareState && m_shareState->remoteChanged.load());
}

int WwwDownloader::receivingConnections() const
{
    return activeConnections() + (m_share ? m_shareState->connections.load(std::memory_order_relaxed) : 0);
}

int WwwDownloader::receivingThreads() const
{
    return m_running ? (m_share ? 2 : 1) : 0;
}

int WwwDownloader::activeConnections() const
{
    int n = 0;
    for (const auto& c : m_connections_)
        n += c->done ? 0 : 1;
    return n;
}

void WwwDownloader::start(const Config& config)
{
    if (m_running)
        return;
    m_config = config;
    m_multi = QtCurlMulti::forCurrentThread();
    m_running = true;
    m_fileTransfer = wwwIsFileTransfer(config.request.url, config.request.proxyUrl);
    m_sftp = config.request.url.scheme().compare(QLatin1String("sftp"), Qt::CaseInsensitive) == 0;
    m_sections = config.sections;
    m_size = config.size;
    m_memory = config.memoryData;
    if (config.kind == Transfer) {
        if (m_sections.isEmpty())
            m_sections.append({0, m_size, 0});
        if (config.memoryTarget && m_memory.size() != doneBytes()) {
            // The stored bytes do not match the record: start over.
            m_sections = {{0, m_size, 0}};
            m_memory.clear();
        }
    } else {
        m_sections.clear();
    }
    m_sectionRetries = QList<int>(m_sections.size(), 0);
    m_sectionBusy = QList<bool>(m_sections.size(), false);
    m_sectionGiven = QList<bool>(m_sections.size(), false);
    m_sectionFetched.clear();
    for (const auto& sec : std::as_const(m_sections))
        m_sectionFetched.append(sec.offset + sec.done);
    if (limited())
        m_tokens->store(std::min<qint64>(m_config.maxDownloadSpeed / 20, 16 * 1024));
    startTimers();
    if (config.kind != Transfer) {
        // A file's query asks its size, time and REST; a range would be a transfer's.
        openFirstConnection(-1, config.kind == Query && !m_fileTransfer ? 0 : -1, -1);
        return;
    }
    qint64 from = 0, to = -1;
    const int index = pickWork(from, to);
    if (index < 0) {
        // Nothing left to fetch: the stored bytes are the resource.
        QTimer::singleShot(0, this, [this] { finish(AbstractError()); });
        return;
    }
    openFirstConnection(index, from, to);
}

void WwwDownloader::startTimers()
{
    if (limited())
        applySpeedLimits();
    // Slow connections still reach the disk (and the record) several times a second.
    // Made only where there is a disk to reach: a query's or a memory run's would be an
    // object made and dropped for nothing.
    if (m_config.kind != Transfer || m_config.memoryTarget)
        return;
    m_flushTimer = new QTimer(this);
    m_flushTimer->setInterval(50);
    connect(m_flushTimer, &QTimer::timeout, this, [this] {
        for (auto& c : m_connections_) {
            if (!c->done)
                c->section->lookAtReadBatch();
            handOver(c.get());
        }
        publish();
    });
    m_flushTimer->start();
}

void WwwDownloader::startShare(const Config& config, const WwwResponseHead& head, qint64 size,
                               const QString& filePath, std::shared_ptr<ShareState> publishTo)
{
    m_config = config;
    m_multi = QtCurlMulti::forCurrentThread();
    m_running = true;
    m_isShare = true;
    m_publishTo = std::move(publishTo);
    m_headSeen = true;
    m_head = head;
    m_size = size;
    m_filePath = filePath;
    m_resumeSupport = 1;
    m_segmentsAllowed = true;
    m_shareTried = true;
    m_maxInFlight = kMaxInFlight;
    m_sections = config.sections;
    m_sectionRetries = QList<int>(m_sections.size(), 0);
    m_sectionBusy = QList<bool>(m_sections.size(), false);
    m_sectionGiven = QList<bool>(m_sections.size(), false);
    for (const auto& sec : std::as_const(m_sections))
        m_sectionFetched.append(sec.offset + sec.done);
    startTimers();
    scheduleMoreConnections();
}

void WwwDownloader::shareOut()
{
    m_shareTried = true;
    const auto leftOf = [this](int i) {
        const auto& s = m_sections.at(i);
        qint64 next = std::max(s.offset + s.done, m_sectionFetched.value(i));
        for (const auto& c : m_connections_)
            if (c->sectionIndex == i && !c->done)
                next = std::max(next, c->pos);
        return s.size < 0 ? qint64(0) : std::max<qint64>(0, s.offset + s.size - next);
    };
    qint64 left = 0;
    for (int i = 0; i < m_sections.size(); ++i)
        if (!m_sectionGiven.value(i))
            left += leftOf(i);
    if (left < 2 * kMinSplit)
        return;
    QList<AbstractDownloadFileSection> given;
    qint64 givenLeft = 0;
    // Whole idle sections first, from the end; one whose bytes are still on their way to the
    // disk stays: its writes are counted here.
    for (int i = int(m_sections.size()) - 1; i >= 0 && givenLeft < left / 2; --i) {
        const auto& s = m_sections.at(i);
        if (m_sectionBusy.at(i) || m_sectionGiven.value(i) || s.size < 0 || m_sectionFetched.at(i) != s.offset + s.done)
            continue;
        const qint64 rest = leftOf(i);
        if (rest == 0 || givenLeft + rest > left * 3 / 4)
            continue;
        m_sectionGiven[i] = true;
        given.prepend(s);
        givenLeft += rest;
    }
    if (givenLeft < left / 4) {
        // A connection holds most of what is left: the share takes the end of its range.
        Connection* best = nullptr;
        for (auto& c : m_connections_)
            if (!c->done && c->end >= 0 && (!best || c->end - c->pos > best->end - best->pos))
                best = c.get();
        if (best) {
            const qint64 bestLeft = best->end - best->pos + 1;
            qint64 cut = best->end + 1 - std::min(left / 2 - givenLeft, bestLeft / 2);
            cut -= cut % kSplitAlign;
            if (cut > best->pos && best->end + 1 - cut >= kMinSplit / 2) {
                auto& old = m_sections[best->sectionIndex];
                const qint64 oldEnd = old.offset + old.size;
                old.size = cut - old.offset;
                best->end = cut - 1;
                given.append({cut, oldEnd - cut, 0});
            }
        }
    }
    if (given.isEmpty())
        return;
    Config config = m_config;
    config.sections = given;
    config.receiveThread = nullptr;
    // Its blocks are written where received: the writers' thread beside two receiving ones took a
    // processor from them, and the thread that writes half of the file parallels the page cache's work.
    config.writersThread = nullptr;
    config.maxConnections = m_config.maxConnections / 2;
    m_shareConnections = config.maxConnections;
    m_config.maxConnections -= config.maxConnections;
    // The two parts together keep to the one bound.
    m_maxInFlight = kMaxInFlight;
    m_shareState = std::make_shared<ShareState>();
    m_shareState->sections = given;
    auto* share = new WwwDownloader();
    share->m_tokens = m_tokens;
    const bool lines = !headerLinesWanted || headerLinesWanted();
    share->headerLinesWanted = [lines] { return lines; };
    share->moveToThread(m_config.receiveThread);
    connect(share, &WwwDownloader::connectionsChanged, this, [this](const QtConnectionsMap& delta) {
        applyConnectionsMapDelta(m_connections, delta, true);
        emit connectionsChanged(delta);
    });
    connect(share, &WwwDownloader::sendingRequestHeaders, this, &WwwDownloader::sendingRequestHeaders);
    connect(share, &WwwDownloader::gotResponseHeaders, this, &WwwDownloader::gotResponseHeaders);
    connect(share, &WwwDownloader::finished, this, &WwwDownloader::onShareFinished);
    connect(share, &WwwDownloader::partGivenBack, this, &WwwDownloader::takePartBack);
    connect(this, &WwwDownloader::partGivenBack, share, &WwwDownloader::takePartBack);
    share->m_owner = this;
    m_share = share;
    QMetaObject::invokeMethod(share, [share, config, head = m_head, size = m_size, path = m_filePath,
                                     state = m_shareState] { share->startShare(config, head, size, path, state); },
                              Qt::QueuedConnection);
}

void WwwDownloader::onShareFinished(const AbstractError& error)
{
    WwwDownloader* share = std::exchange(m_share, nullptr);
    if (!share)
        return;
    m_askedPeer = false;
    share->deleteLater();
    absorbShare();
    if (m_awaitingShare) {
        emitFinished();
        return;
    }
    if (!m_running)
        return;
    if (error.isError()) {
        finish(error);
        return;
    }
    QMetaObject::invokeMethod(this, [this] { scheduleMoreConnections(); }, Qt::QueuedConnection);
}

void WwwDownloader::absorbShare()
{
    QList<AbstractDownloadFileSection> back;
    {
        QMutexLocker lock(&m_shareState->mutex);
        m_shareState->absorbed = true;
        back = std::exchange(m_shareState->sections, {});
        // Given and not taken yet: fetched by nobody so far.
        for (const auto& s : std::exchange(m_shareState->toOwner, {}))
            appendSection(s);
        for (const auto& s : std::exchange(m_shareState->toShare, {}))
            appendSection(s);
    }
    bool complete = true;
    for (const auto& s : std::as_const(back)) {
        complete = complete && s.size >= 0 && s.done >= s.size;
        appendSection(s);
    }
    // Its connections are this part's again, unless the server refused them.
    if (complete)
        m_config.maxConnections += m_shareConnections;
    m_maxInFlight = kMaxInFlight;
}

void WwwDownloader::publish()
{
    if (!m_publishTo)
        return;
    ShareState& state = *m_publishTo;
    {
        QMutexLocker lock(&state.mutex);
        if (!state.absorbed)
            state.sections = m_sections;
    }
    state.bodyReceived.store(m_bodyReceived, std::memory_order_relaxed);
    state.headerReceived.store(m_headerReceived, std::memory_order_relaxed);
    state.sent.store(bytesSent(), std::memory_order_relaxed);
    state.connections.store(activeConnections(), std::memory_order_relaxed);
    if (m_remoteChanged)
        state.remoteChanged.store(true);
    if (std::exchange(m_progressed, false))
        state.progressed.store(true);
}

void WwwDownloader::openFirstConnection(int sectionIndex, qint64 from, qint64 to)
{
    if (!m_running)
        return;
    if (m_config.keptAnswer) {
        openConnection(sectionIndex, from, to, true);
        return;
    }
    // The engine may start this run while other runs still hold every
    // connection its limits allow (an extra connection taken a moment
    // before): the run waits for one to close instead of going past them.
    if (!reserveConnection(remoteHostPort(), m_config.maxConnectionsPerServer, m_config.maxConnectionsTotal, this,
                           [this, sectionIndex, from, to] { openFirstConnection(sectionIndex, from, to); }))
        return;
    openConnection(sectionIndex, from, to, true);
}

void WwwDownloader::stop()
{
    if (!m_running)
        return;
    finish(genericErrorFromSource(OMX_SOURCE));
}

void WwwDownloader::setMaxDownloadSpeed(qint64 bytesPerSecond)
{
    m_config.maxDownloadSpeed = bytesPerSecond;
    if (m_running)
        applySpeedLimits();
    if (WwwDownloader* share = m_share)
        QMetaObject::invokeMethod(share, [share, bytesPerSecond] { share->setMaxDownloadSpeed(bytesPerSecond); },
                                  Qt::QueuedConnection);
}

int WwwDownloader::pickWork(qint64& from, qint64& to)
{
    for (int i = 0; i < m_sections.size(); ++i) {
        const auto& s = m_sections.at(i);
        if (m_sectionBusy.at(i) || m_sectionGiven.value(i))
            continue;
        // Bytes of a released connection may still be on their way to the disk.
        qint64 next = std::max(s.offset + s.done, m_sectionFetched.value(i));
        for (const auto& c : m_connections_)
            if (c->sectionIndex == i)
                next = std::max(next, c->pos);
        if (s.size >= 0 && next >= s.offset + s.size)
            continue;
        from = next;
        to = s.size >= 0 ? s.offset + s.size - 1 : -1;
        return i;
    }
    return -1;
}

void WwwDownloader::openConnection(int sectionIndex, qint64 from, qint64 to, bool first)
{
    auto c = std::make_unique<Connection>();
    Connection* raw = c.get();
    c->sectionIndex = sectionIndex;
    c->pos = from < 0 ? 0 : from;
    c->end = to;
    c->requestedFrom = from;
    c->first = first;
    c->id = ++g_connectionIds;
    WwwRequest request = m_config.request;
    if (from > 0) {
        request.ifRange = m_config.storedEtag.isEmpty() ? m_config.storedLastModified : m_config.storedEtag;
    }
    // libcurl answers an FTP query without a body from SIZE, MDTM and REST 0; an SFTP
    // query reads the file's start, as an HTTP one does.
    const WwwDownloadSection::Mode mode = m_config.kind == Transfer       ? WwwDownloadSection::Transfer
                                          : m_fileTransfer && !m_sftp ? WwwDownloadSection::NoBody
                                                                       : WwwDownloadSection::HeadOnly;
    // Ranges of extra connections are closed so their connections can be reused; so is a resumed
    // run's first one, whose bytes past its section are another section's, often on disk already.
    // An FTP file's rest is asked open: a closed range there ends by closing the connection.
    qint64 last = first && from <= 0 ? -1 : to;
    if (m_fileTransfer && (m_size < 0 || last == m_size - 1))
        last = -1;
    c->counted = !(first && m_config.keptAnswer);
    if (c->counted)
        c->section = std::make_unique<WwwDownloadSection>(m_multi, request, from, last, mode);
    else
        c->section = std::make_unique<WwwDownloadSection>(m_multi, m_config.keptAnswer);
    if (m_config.kind == Query)
        c->section->keepWholeBodyUpTo(WwwKeptAnswers::MaxAnswerBytes);
    c->section->onHead = [this, raw](const WwwResponseHead& head) { return onConnectionHead(raw, head); };
    // A body that ends where the range ends completes on its own, and its connection can serve
    // the next request; only bytes past the end stop it. A stop from the write callback at the
    // response's own end would leave libcurl to see that end only at its next timer.
    c->section->onData = [this, raw](const char* data, qint64 size) { return onConnectionData(raw, data, size); };
    c->section->mayReceive = [this] { return !limited() || m_tokens->load(std::memory_order_relaxed) > 0; };
    c->section->setLimited(limited());
    // Where the flush timer looks at it: a file's transfer. Wakes of a connection behind a fast
    // server took 64 KiB each, and their reads opened the window to the server's next bytes
    // one by one (0.92x of the processor time in 256 KiB batches).
    if (m_config.kind == Transfer && !m_config.memoryTarget)
        c->section->setReadBatch(kReadBatch);
    c->section->onResponseHead = [this, raw](const WwwResponseHead& head) {
        if (!headerLinesWanted || headerLinesWanted())
            emit gotResponseHeaders(raw->id, head.lines());
    };
    // The section makes the request's lines only for a listener.
    if (!headerLinesWanted || headerLinesWanted()) {
        c->section->onRequestHeaders = [this, raw](const QStringList& lines) {
            emit sendingRequestHeaders(raw->id, lines);
        };
    }
    c->section->onDone = [this, raw](CURLcode code, const QString&) { onConnectionDone(raw, code); };
    c->hp = remoteHostPort();
    if (sectionIndex >= 0)
        m_sectionBusy[sectionIndex] = true;
    // Counted by the reservation that let it open.
    m_connections_.push_back(std::move(c));
    applySpeedLimits();
    if (m_config.maxUploadSpeed > 0)
        raw->section->setMaxSendSpeed(m_config.maxUploadSpeed);
    if (raw->counted) {
        QtConnectionsMap delta;
        delta.insert(raw->hp, 1);
        applyConnectionsMapDelta(m_connections, delta, true);
        emit connectionsChanged(delta);
    }
    raw->section->start();
}

bool WwwDownloader::fileTimeChanged(const WwwResponseHead& head) const
{
    if (m_config.storedLastModified.isEmpty())
        return false;
    const QDateTime now = wwwHttpDate(head.header("last-modified"));
    return !now.isValid() || now != wwwHttpDate(m_config.storedLastModified);
}

QtHostAndPort WwwDownloader::remoteHostPort() const
{
    // Through a proxy the connection is the proxy's.
    const QUrl url = m_config.request.proxyUrl.isEmpty() ? m_config.request.url : QUrl(m_config.request.proxyUrl);
    return QtHostAndPort(url.host(), url.port(url.scheme() == QLatin1String("https") ? 443 : 80));
}

void WwwDownloader::takeResolvedUrl(const WwwDownloadSection& first)
{
    // The later connections of this run ask where the first one's redirects led.
    if (!m_fileTransfer)
        wwwAimAtResolvedUrl(m_config.request, QUrl(m_finalUrl), first.cookies());
}

AbstractError WwwDownloader::validateFirstHead(const WwwResponseHead& head, qint64 requestedFrom)
{
    const bool resuming = requestedFrom > 0;
    if (head.status == 206) {
        if (head.rangeFirst != std::max<qint64>(requestedFrom, 0)) {
            m_resumeSupport = 2;
            return WwwErrors::downloadError(1, OMX_SOURCE);
        }
        // An FTP server that took the offset can resume, whatever the file became.
        if (m_fileTransfer)
            m_resumeSupport = 1;
        // With nothing stored yet a new total is no change that matters (the size is taken below).
        if (m_size >= 0 && head.rangeTotal >= 0 && head.rangeTotal != m_size &&
            (doneBytes() > 0 || m_config.sizeIsBound || m_config.kind != Transfer)) {
            m_remoteChanged = true;
            return WwwErrors::downloadError(2, OMX_SOURCE);
        }
        if (m_fileTransfer && resuming && m_config.kind == Transfer && fileTimeChanged(head)) {
            // No server compares FTP validators: the stored time is the one test left.
            m_remoteChanged = true;
            return WwwErrors::downloadError(2, OMX_SOURCE);
        }
        m_resumeSupport = 1;
        return {};
    }
    if (resuming && m_config.kind == Transfer) {
        const bool sameValidators =
            (!m_config.storedEtag.isEmpty() && head.strongEtag() == m_config.storedEtag) ||
            (m_config.storedEtag.isEmpty() && !m_config.storedLastModified.isEmpty() &&
             head.header("last-modified") == m_config.storedLastModified);
        const bool sameSize = m_size < 0 || head.resourceSize() < 0 || head.resourceSize() == m_size;
        if (sameValidators && sameSize) {
            m_resumeSupport = 2;
            return WwwErrors::downloadError(1, OMX_SOURCE);
        }
        m_remoteChanged = true;
        return WwwErrors::downloadError(2, OMX_SOURCE);
    }
    if (m_fileTransfer) {
        // A query's REST 0 tells; a whole transfer asks no REST and tells nothing. An SFTP
        // file is read at any offset.
        m_resumeSupport = head.acceptsRanges() || m_sftp ? 1 : m_config.kind == Transfer ? 0 : 2;
    } else {
        m_resumeSupport =
            head.acceptsRanges() ? 1 : (head.header("accept-ranges").isEmpty() && head.status != 200 ? 0 : 2);
    }
    if (m_config.kind == Transfer && m_size >= 0 && head.resourceSize() >= 0 && head.resourceSize() != m_size &&
        doneBytes() > 0) {
        m_remoteChanged = true;
        return WwwErrors::downloadError(2, OMX_SOURCE);
    }
    return {};
}

bool WwwDownloader::onConnectionHead(Connection* c, const WwwResponseHead& head)
{
    if (!m_running)
        return false;
    if (!c->first || m_headSeen) {
        // An extra connection must answer exactly the range asked for.
        const bool ok = head.status == 206 && head.rangeFirst == c->requestedFrom &&
                        (m_size < 0 || head.rangeTotal == m_size);
        return ok;
    }
    m_headSeen = true;
    m_head = head;
    m_finalUrl = c->section->effectiveUrl();
    takeResolvedUrl(*c->section);
    if (head.contentLength < 0 && !head.header("content-length").isEmpty()) {
        // A length no one can read makes the end of the body unknowable: nothing could be trusted as complete.
        m_pendingError = WwwErrors::fromCurl(CURLE_WEIRD_SERVER_REPLY, false, false,
                                             QStringLiteral("Invalid Content-Length"), OMX_SOURCE);
        return false;
    }
    if (!takeContentCoding(c, head))
        return false;
    const AbstractError error = validateFirstHead(head, c->requestedFrom);
    if (error.isError()) {
        m_pendingError = error;
        return false;
    }
    if (m_decodes)
        m_resumeSupport = 2; // a range of the coded bytes is no range of the file
    const qint64 bodySize = m_decodes ? -1 : head.resourceSize();
    if (m_config.kind == Transfer && !m_config.sizeIsBound && doneBytes() == 0 && c->requestedFrom <= 0 &&
        bodySize != m_size && m_sections.size() == 1) {
        // An earlier query's size is stale once the answer carrying the body says otherwise (or
        // names none): keeping it would cut the file short or wait for bytes that never come.
        m_size = bodySize;
        m_sections[0] = {0, m_size, 0};
        c->end = m_size > 0 ? m_size - 1 : -1;
    }
    if (m_size < 0)
        m_size = bodySize;
    if (m_config.kind == Transfer) {
        for (int i = 0; i < m_sections.size(); ++i)
            if (m_sections[i].size < 0 && m_size >= 0)
                m_sections[i].size = m_size - m_sections[i].offset;
        if (c->end < 0 && m_size >= 0 && c->sectionIndex >= 0)
            c->end = m_sections[c->sectionIndex].offset + m_sections[c->sectionIndex].size - 1;
        if (head.status == 200 && c->requestedFrom <= 0)
            c->pos = 0;
    }
    AbstractError targetError;
    if (prepareTarget)
        m_filePath = prepareTarget(head, targetError);
    if (targetError.isError()) {
        m_pendingError = targetError;
        return false;
    }
    emit headReceived();
    if (m_config.kind == Transfer) {
        // An FTP file keeps to one connection: servers limit a user's logins.
        m_segmentsAllowed = !m_config.memoryTarget && m_resumeSupport == 1 && m_size >= kMinSplit / 2 &&
                            m_config.maxConnections > 1 && m_config.writeOffset == 0 && !m_fileTransfer;
        if (!m_config.memoryTarget && m_filePath.isEmpty()) {
            // The file is still being prepared: libcurl keeps the body until then.
            m_targetPending = true;
            m_targetConnection = c;
            c->section->setHold(true);
            return true;
        }
        attachTarget(c);
    }
    return true;
}

void WwwDownloader::attachTarget(Connection* c)
{
    if (!m_config.memoryTarget) {
        // A parent's part opens its file with its first data and closes it with its last: a
        // stream's small segment is one hand-over to the writers' thread, not three. So does
        // a small file's only connection, whose bytes are one hand-over.
        const qint64 offset = m_config.writeOffset + c->pos;
        const bool oneBlock = !m_segmentsAllowed && c->end >= 0 && c->end - c->pos < kHandOverSize;
        c->writeAt = m_config.sizeIsBound || oneBlock ? offset : -1;
        c->writer = makeWriter(offset, c->sectionIndex, c->writeAt < 0);
    }
    // Not from inside libcurl's callback: the multi refuses nested calls. A run of one
    // connection has none to add.
    if (m_segmentsAllowed)
        QMetaObject::invokeMethod(this, [this] { scheduleMoreConnections(); }, Qt::QueuedConnection);
}

void WwwDownloader::setTarget(const QString& path)
{
    if (!m_running || !m_targetPending)
        return;
    m_targetPending = false;
    m_filePath = path;
    Connection* c = std::exchange(m_targetConnection, nullptr);
    const bool alive = std::any_of(m_connections_.begin(), m_connections_.end(),
                                   [c](const std::unique_ptr<Connection>& own) { return own.get() == c; });
    if (alive && !c->done) {
        attachTarget(c);
        c->section->setHold(false);
        return;
    }
    // An empty body may have ended the connection meanwhile.
    QMetaObject::invokeMethod(this, [this] { checkFinished(); }, Qt::QueuedConnection);
}

void WwwDownloader::failTarget(const AbstractError& error)
{
    if (!m_running || !m_targetPending)
        return;
    m_targetPending = false;
    m_targetConnection = nullptr;
    finish(error);
}

FileDataAsyncWriter* WwwDownloader::makeWriter(qint64 fileOffset, int sectionIndex, bool openNow)
{
    auto* writer = new FileDataAsyncWriter();
    writer->setUserFile(true);
    // Past what the kernel keeps back on its own, the download's pages leave the cache behind it.
    writer->setDropBehind(FileDataAsyncWriter::kernelWritebackStart());
    if (m_config.writersThread)
        writer->moveToThread(m_config.writersThread);
    // The writer reports each chunk once written; only then is it done.
    connect(writer, &FileDataAsyncWriter::dataProcessed, this,
            [this, sectionIndex](qint64 written) { onWritten(sectionIndex, written); });
    // Queued: a writer of this thread fails inside libcurl's callback, where no transfer may end.
    connect(writer, &FileDataAsyncWriter::failed, this, [this, writer] {
        if (!m_running)
            return;
        m_writerFailed = true;
        finish(writer->lastError());
    }, Qt::QueuedConnection);
    if (openNow)
        writer->open(m_filePath, fileOffset);
    m_writers.append(writer);
    return writer;
}

QList<FileDataAsyncWriter*> WwwDownloader::takeWriters()
{
    // Every guarded pointer goes before a writer is handed to its thread for
    // deletion: its count is then never dropped here while that thread frees it.
    QList<FileDataAsyncWriter*> writers;
    for (const auto& w : std::as_const(m_writers))
        if (w)
            writers.append(w);
    m_writers.clear();
    for (auto& c : m_connections_)
        c->writer.clear();
    return writers;
}

bool WwwDownloader::onConnectionData(Connection* c, const char* data, qint64 size)
{
    if (!m_running || m_config.kind != Transfer)
        return !(c->end >= 0 && c->pos > c->end);
    if (!c->decoder)
        return takeBody(c, data, size, size);
    m_decoded.resize(0); // keeps its room for the next piece
    if (!c->decoder->feed(data, size, m_decoded)) {
        c->decodeFailed = true;
        return false;
    }
    return takeBody(c, m_decoded.constData(), m_decoded.size(), size);
}

bool WwwDownloader::takeContentCoding(Connection* c, const WwwResponseHead& head)
{
    if (m_config.kind != Transfer || m_fileTransfer || m_config.sizeIsBound || !head.isCompressed())
        return true;
    const QByteArray coding = head.header("content-encoding");
    // A memory target asks for codings, and libcurl undoes them.
    const bool byCurl = m_config.request.compressed;
    const bool packed = WwwContentDecoder::isPackedFile(
        WwwFileName::choose(head.header("content-disposition"), QUrl(m_finalUrl)), head.header("content-type"));
    if (!byCurl && (!WwwContentDecoder::decodes(coding) || packed))
        return true;
    if (c->requestedFrom > 0 || (head.status == 206 && head.rangeFirst > 0)) {
        // A range of coded bytes cannot be decoded where the stored ones end: the file starts over.
        m_resumeSupport = 2;
        m_codedRangeRefused = true;
        m_pendingError = WwwErrors::downloadError(1, OMX_SOURCE);
        return false;
    }
    m_decodes = true;
    if (!byCurl)
        c->decoder = std::make_unique<WwwContentDecoder>(coding);
    return true;
}

bool WwwDownloader::takeBody(Connection* c, const char* data, qint64 size, qint64 received)
{
    qint64 take = size;
    if (c->end >= 0)
        take = std::min(take, c->end - c->pos + 1);
    m_bodyReceived += received;
    if (take <= 0) {
        c->pos += size;
        return size == 0;
    }
    if (m_config.memoryTarget) {
        m_memory.append(data, take);
        m_sections[c->sectionIndex].done += take;
        m_progressed = true;
    } else {
        if (c->pending.isNull())
            c->pending = spareBuffer(c->end >= 0 ? c->end - c->pos + 1 : kHandOverSize);
        for (qint64 at = 0; at < take;) {
            // Without a writer to take the block it grows; no loop waits for room. A segmented
            // transfer's blocks end on the file's block boundaries; a small file's stay one block.
            const qint64 room = m_segmentsAllowed ? wwwHandOverRoom(m_config.writeOffset + c->pos + at)
                                                  : kHandOverSize - c->pending.size();
            const qint64 n = room > 0 ? std::min(room, take - at) : take - at;
            c->pending.append(data + at, n);
            at += n;
            if (m_segmentsAllowed ? n == room : c->pending.size() >= kHandOverSize)
                handOver(c);
        }
    }
    c->pos += take;
    if (take < size)
        c->pos = c->end + 1;
    if (c->sectionIndex >= 0)
        m_sectionFetched[c->sectionIndex] = std::max(m_sectionFetched[c->sectionIndex], c->pos);
    if (limited())
        m_tokens->fetch_sub(received, std::memory_order_relaxed);
    // A file's record changes once the bytes are written (onWritten); a tick before that
    // would tell the same record again.
    return take == size;
}

void WwwDownloader::handOver(Connection* c, bool last)
{
    if (!c->writer || c->writerClosed || (c->pending.isEmpty() && !last))
        return;
    const qint64 size = c->pending.size();
    FileDataAsyncWriter* writer = c->writer;
    m_inFlight += size;
    if (m_inFlight > m_maxInFlight)
        for (auto& other : m_connections_)
            if (!other->done)
                other->section->setHold(true);
    if (c->writeAt >= 0) {
        writer->writeAt(m_filePath, c->writeAt, c->pending, last);
    } else {
        if (size > 0)
            writer->processData(c->pending);
        if (last)
            writer->close();
    }
    if (size > 0)
        m_handedOver.append(std::move(c->pending));
    c->pending = QByteArray();
    c->writerClosed = last;
    if (!last)
        c->pending = spareBuffer(c->end >= 0 ? c->end - c->pos + 1 : kHandOverSize);
}

QByteArray WwwDownloader::spareBuffer(qint64 wanted)
{
    // A buffer the writers let go of keeps its pages: a fresh one costs a page
    // fault per 4 KiB in this thread, once the writers' frees gave them back.
    // The newest is the likeliest still in the processor's cache; beyond two
    // more spares they are memory only, and go.
    QByteArray spare;
    int spares = 0;
    for (qsizetype i = m_handedOver.size() - 1; i >= 0; --i) {
        QByteArray::DataPointer& d = m_handedOver[i].data_ptr();
        // Acquire: the writer's reads of the bytes come before its release.
        if (!d.d_ptr() || d.d_ptr()->ref_.loadAcquire() != 1)
            continue;
        if (spare.isNull())
            spare = std::move(m_handedOver[i]);
        else if (++spares <= 2)
            continue;
        m_handedOver.removeAt(i);
    }
    if (spare.isNull()) {
        // A small file's few bytes need no block: half a MiB taken and given back for each
        // made the allocator map and trim memory for each file.
        spare.reserve(std::clamp<qint64>(wanted, 0, kHandOverSize));
        return spare;
    }
    spare.resize(0);
    return spare;
}

void WwwDownloader::onWritten(int sectionIndex, qint64 size)
{
    if (!m_running && !m_draining && !m_handingOverLast)
        return;
    m_inFlight -= size;
    if (sectionIndex >= 0 && sectionIndex < m_sections.size())
        m_sections[sectionIndex].done += size;
    if (m_draining) {
        if (m_inFlight <= 0)
            emitFinished();
        return;
    }
    if (!m_running)
        return;
    updateHold();
    m_progressed = true;
    checkFinished();
}

void WwwDownloader::updateHold()
{
    const bool hold = m_inFlight > m_maxInFlight;
    const bool release = m_inFlight < m_maxInFlight / 2;
    for (auto& c : m_connections_) {
        if (c->done)
            continue;
        if (hold)
            c->section->setHold(true);
        else if (release && c->section->isHeld())
            c->section->setHold(false);
    }
}

void WwwDownloader::applySpeedLimits()
{
    if (!limited()) {
        if (m_tokenTimer)
            m_tokenTimer->stop();
        for (auto& c : m_connections_)
            if (!c->done)
                c->section->resume();
        return;
    }
    if (!m_tokenTimer) {
        m_tokenTimer = new QTimer(this);
        m_tokenTimer->setInterval(10);
        connect(m_tokenTimer, &QTimer::timeout, this, &WwwDownloader::refillTokens);
    }
    if (!m_tokenTimer->isActive()) {
        m_tokensAt = -1;
        m_tokenTimer->start();
    }
}

bool WwwDownloader::limited() const
{
    return m_config.downloadLimited();
}

void WwwDownloader::refillTokens()
{
    if (!m_tokenClock.isValid())
        m_tokenClock.start();
    const qint64 now = m_tokenClock.elapsed();
    if (m_tokensAt < 0)
        m_tokensAt = now;
    const qint64 limit = m_config.maxDownloadSpeed;
    // One download shares one budget among its connections in both threads, filled by the
    // owner; no burst above a tick or two.
    if (!m_isShare) {
        const qint64 add = limit * (now - m_tokensAt) / 1000;
        const qint64 cap = std::max<qint64>(limit / 10, 32 * 1024);
        qint64 tokens = m_tokens->load();
        while (!m_tokens->compare_exchange_weak(tokens, std::min(tokens + add, cap))) {
        }
    }
    m_tokensAt = now;
    if (m_tokens->load() <= 0 || !m_running)
        return;
    for (auto& c : m_connections_)
        if (!c->done && c->section->isPaused())
            c->section->resume();
}

void WwwDownloader::dropConnection(Connection* c)
{
    if (c->done)
        return;
    c->done = true;
    if (c->sectionIndex >= 0 && c->sectionIndex < m_sectionBusy.size())
        m_sectionBusy[c->sectionIndex] = false;
    if (!c->counted)
        return;
    countConnection(c->hp, -1);
    QtConnectionsMap delta;
    delta.insert(c->hp, -1);
    applyConnectionsMapDelta(m_connections, delta, true);
    emit connectionsChanged(delta);
}

void WwwDownloader::onConnectionDone(Connection* c, CURLcode code)
{
    if (!m_running)
        return;
    WwwDownloadSection* s = c->section.get();
    m_headerReceived += s->headerBytes();
    if (c->first) {
        m_finalUrl = s->effectiveUrl();
        m_lastLocation = s->lastLocation();
        m_cookies = s->cookies();
        m_leafKey = s->leafPublicKeyDer();
        m_leafCert = s->leafCertificateDer();
        if (!m_headSeen)
            m_head = s->head();
        if (m_config.kind != Transfer)
            m_bodyHead = s->bodyHead();
        const QByteArray whole = code == CURLE_OK && m_config.kind == Query ? s->wholeBody() : QByteArray();
        if (!whole.isEmpty()) {
            m_keptAnswer = std::make_shared<WwwKeptAnswer>();
            m_keptAnswer->request = m_config.request;
            m_keptAnswer->head = s->head();
            m_keptAnswer->body = whole;
            m_keptAnswer->effectiveUrl = m_finalUrl;
            m_keptAnswer->lastLocation = m_lastLocation;
            m_keptAnswer->cookies = m_cookies;
            m_keptAnswer->headerBytes = s->headerBytes();
        }
    }
    // Later data of this connection goes nowhere; the writer closes after its queue.
    handOver(c, m_config.kind == Transfer);
    dropConnection(c);
    applySpeedLimits();

    const WwwResponseHead& head = s->head();
    // A body the query only meant to keep that never came whole leaves the query its head.
    const bool ourStop = (code == CURLE_WRITE_ERROR && (s->stoppedByData() || s->stoppedAfterHead()))
        || (code == CURLE_ABORTED_BY_CALLBACK && s->stoppedAfterHead())
        || (code != CURLE_OK && s->waitingForKeptBody());
    AbstractError error;
    if (code == CURLE_WRITE_ERROR && s->abortedByHead()) {
        error = m_pendingError.isError() ? m_pendingError : WwwErrors::downloadError(1, OMX_SOURCE);
        if ((!c->first || (m_headSeen && !m_pendingError.isError())) && goOnWithFewer(c))
            return;
    } else if (code == CURLE_OK || ourStop) {
        if (head.status >= 400 || (head.status >= 100 && head.status < 200) ||
            (head.status >= 300 && head.status < 400)) {
            if (head.status == 416 && m_config.kind == Transfer && c->requestedFrom > 0) {
                // The whole resource may already be here.
                qint64 a, b, total;
                parseContentRange(head.header("content-range"), a, b, total);
                const qint64 have = m_size >= 0 ? m_size : total;
                const bool whole = total >= 0 && total == have && doneBytes() + m_inFlight == c->requestedFrom;
                // A parent's part: bytes of the file past its end belong to the parent's next parts.
                if (whole && (c->requestedFrom == total || (m_config.sizeIsBound && c->requestedFrom > total))) {
                    m_size = total;
                    // Sections of unknown size end here, or they would be asked for again and again.
                    for (auto& sec : m_sections) {
                        if (sec.size < 0 || sec.offset + sec.size > total)
                            sec.size = std::max<qint64>(0, total - sec.offset);
                        sec.done = std::min(sec.done, sec.size);
                    }
                    checkFinished();
                    return;
                }
                m_remoteChanged = true;
                error = WwwErrors::downloadError(2, OMX_SOURCE);
            } else {
                error = WwwErrors::fromHttpStatus(head.status, OMX_SOURCE);
            }
            if (!c->first && m_headSeen && goOnWithFewer(c))
                return;
        } else if (m_config.kind == Transfer && c->decoder &&
                   (c->decodeFailed || (code == CURLE_OK && !c->decoder->isComplete()))) {
            // Bytes that are no coded stream, or one cut short, are no complete file.
            error = WwwErrors::fromCurl(CURLE_BAD_CONTENT_ENCODING, false, false,
                                        c->decodeFailed ? QStringLiteral("The server's coded answer cannot be decoded")
                                                        : QStringLiteral("The server's coded answer ended early"),
                                        OMX_SOURCE);
        } else if (m_config.kind == Transfer) {
            if (c->end < 0 && m_size < 0) {
                // Unknown size: the end of the body is the end of the resource.
                m_size = c->pos;
                m_sections[c->sectionIndex].size = c->pos - m_sections[c->sectionIndex].offset;
            } else if (c->end >= 0 && c->pos <= c->end) {
                error = WwwErrors::fromCurl(CURLE_PARTIAL_FILE, false, false,
                                            QStringLiteral("Connection closed before the range was complete"),
                                            OMX_SOURCE);
            }
        }
    } else if (c->first && c->requestedFrom > 0 && code == CURLE_FTP_COULDNT_USE_REST) {
        m_resumeSupport = 2;
        error = WwwErrors::downloadError(1, OMX_SOURCE);
    } else if (c->first && c->requestedFrom > 0 && code == CURLE_BAD_DOWNLOAD_RESUME) {
        // The file is shorter now than the bytes already here.
        m_remoteChanged = true;
        error = WwwErrors::downloadError(2, OMX_SOURCE);
    } else {
        // A redirect to a scheme libcurl cannot fetch is for the engine to translate.
        // A server must not point the engine at this machine's own files.
        const bool redirected = c->first && !s->lastLocation().isEmpty() && !QUrl(s->lastLocation()).isLocalFile();
        error = WwwErrors::fromCurl(code, redirected, !m_config.request.proxyUrl.isEmpty(), s->errorText(), OMX_SOURCE,
                                    s->connectCode() == 407);
    }
    if (error.isError()) {
        // A share's owner receives on meanwhile.
        const bool others = activeConnections() > 0 || m_isShare;
        const bool recoverable = error.category == "QtNetworkError" && c->sectionIndex >= 0 && m_headSeen;
        if (others && recoverable && m_sectionRetries[c->sectionIndex] < kMaxReopenPerSection) {
            ++m_sectionRetries[c->sectionIndex];
            QMetaObject::invokeMethod(this, [this] { scheduleMoreConnections(); }, Qt::QueuedConnection);
            return;
        }
        finish(error);
        return;
    }
    if (m_config.kind != Transfer) {
        finish(AbstractError());
        return;
    }
    // A run of one connection whose last bytes are still on their way to the disk ends
    // when the writer tells them written (onWritten): nothing to look at before.
    if (m_segmentsAllowed || m_inFlight == 0)
        QMetaObject::invokeMethod(this, [this] { scheduleMoreConnections(); }, Qt::QueuedConnection);
}

bool WwwDownloader::cutLargestRange(AbstractDownloadFileSection& cut)
{
    // The running connection with the most left to fetch gives up the second half of it.
    Connection* best = nullptr;
    qint64 bestLeft = 0;
    for (auto& c : m_connections_) {
        if (c->done || c->end < 0)
            continue;
        const qint64 left = c->end - c->pos + 1;
        if (left > bestLeft) {
            bestLeft = left;
            best = c.get();
        }
    }
    if (!best || bestLeft <= kMinSplit)
        return false;
    qint64 mid = best->pos + bestLeft / 2;
    mid -= mid % kSplitAlign;
    if (mid <= best->pos)
        return false;
    auto& old = m_sections[best->sectionIndex];
    const qint64 oldEnd = old.offset + old.size;
    old.size = mid - old.offset;
    best->end = mid - 1;
    cut = {mid, oldEnd - mid, 0};
    return true;
}

void WwwDownloader::appendSection(const AbstractDownloadFileSection& section)
{
    m_sections.append(section);
    m_sectionRetries.append(0);
    m_sectionBusy.append(false);
    m_sectionGiven.append(false);
    m_sectionFetched.append(section.offset + section.done);
}

void WwwDownloader::askPeerForPart()
{
    // Without it this thread would idle, or end, while the other still had much of its ranges ahead.
    WwwDownloader* peer = m_isShare ? m_owner : m_share;
    if (!peer || m_askedPeer || m_peerDry)
        return;
    m_askedPeer = true;
    QMetaObject::invokeMethod(peer, [peer] { peer->givePartBack(); }, Qt::QueuedConnection);
}

WwwDownloader::ShareState* WwwDownloader::sharedState() const
{
    return m_isShare ? m_publishTo.get() : m_shareState.get();
}

void WwwDownloader::givePartBack()
{
    AbstractDownloadFileSection cut;
    ShareState* state = sharedState();
    if (m_running && state && cutLargestRange(cut)) {
        // In one step for the owner's readers: the range leaves this part's sections as it
        // joins those on their way, never counted twice or missing from the record.
        QMutexLocker lock(&state->mutex);
        if (m_isShare && !state->absorbed)
            state->sections = m_sections;
        (m_isShare ? state->toOwner : state->toShare).append(cut);
    }
    emit partGivenBack();
}

void WwwDownloader::takePartBack()
{
    m_askedPeer = false;
    ShareState* state = sharedState();
    if (!state)
        return;
    QList<AbstractDownloadFileSection> back;
    {
        QMutexLocker lock(&state->mutex);
        back = std::exchange(m_isShare ? state->toShare : state->toOwner, {});
        for (const auto& s : std::as_const(back))
            appendSection(s);
        if (m_isShare && !state->absorbed)
            state->sections = m_sections;
    }
    // The other part's connections are all near their ends: no use asking again.
    m_peerDry = back.isEmpty();
    if (!m_running)
        return;
    if (back.isEmpty())
        checkFinished();
    else
        scheduleMoreConnections();
}

bool WwwDownloader::goOnWithFewer(Connection* c)
{
    // A server that refuses an extra connection still serves the others.
    if (c->sectionIndex < 0 || m_sectionRetries[c->sectionIndex] >= kMaxReopenPerSection)
        return false;
    if (activeConnections() == 0) {
        if (!m_isShare)
            return false;
        // The owner's connections go on: what is left here goes back to it.
        finish(AbstractError());
        return true;
    }
    ++m_sectionRetries[c->sectionIndex];
    m_config.maxConnections = std::max(1, activeConnections());
    checkFinished();
    return true;
}

void WwwDownloader::scheduleMoreConnections()
{
    if (!m_running || m_config.kind != Transfer || m_writerFailed)
        return;
    // Finished connections are dropped here, outside libcurl's callbacks.
    m_connections_.erase(std::remove_if(m_connections_.begin(), m_connections_.end(),
                                        [this](const std::unique_ptr<Connection>& c) {
                                            if (!c->done || !c->pending.isEmpty())
                                                return false;
                                            m_sentBefore += c->section->sentBytes();
                                            return true;
                                        }),
                         m_connections_.end());
    if (m_segmentsAllowed && m_headSeen && !m_shareTried && m_config.receiveThread && m_config.maxConnections > 1)
        shareOut();
    const int wanted = m_segmentsAllowed ? m_config.maxConnections : 1;
    while (activeConnections() < wanted) {
        qint64 from = 0, to = -1;
        int index = pickWork(from, to);
        if (index < 0 && m_segmentsAllowed) {
            AbstractDownloadFileSection cut;
            if (!cutLargestRange(cut)) {
                askPeerForPart();
                break;
            }
            appendSection(cut);
            index = int(m_sections.size()) - 1;
            from = cut.offset;
            to = cut.offset + cut.size - 1;
        }
        if (index < 0 || !m_headSeen)
            break;
        // None of its own left open: it waits for room as a first connection does.
        WwwDownloader* waiter = activeConnections() > 0 ? nullptr : this;
        if (!reserveConnection(remoteHostPort(), m_config.maxConnectionsPerServer, m_config.maxConnectionsTotal, waiter,
                               [this] { scheduleMoreConnections(); })) {
            if (!waiter)
                break;
            return;
        }
        openConnection(index, from, to, false);
        Connection* c = m_connections_.back().get();
        if (!m_config.memoryTarget)
            c->writer = makeWriter(m_config.writeOffset + from, index, true);
    }
    publish();
    checkFinished();
}

void WwwDownloader::checkFinished()
{
    if (!m_running || m_config.kind != Transfer || m_targetPending)
        return;
    if (activeConnections() > 0 || m_inFlight > 0)
        return;
    qint64 from = 0, to = -1;
    if (pickWork(from, to) >= 0) {
        if (!m_headSeen)
            return;
        QMetaObject::invokeMethod(this, [this] { scheduleMoreConnections(); }, Qt::QueuedConnection);
        return;
    }
    // The share's end ends the run; a part that asked the other for ranges waits for the answer.
    if (m_share || m_askedPeer)
        return;
    finish(AbstractError());
}

void WwwDownloader::finish(const AbstractError& error)
{
    if (!m_running)
        return;
    m_running = false;
    if (WwwDownloader* share = m_share)
        QMetaObject::invokeMethod(share, [share] { share->stop(); }, Qt::QueuedConnection);
    if (m_tokenTimer)
        m_tokenTimer->stop();
    if (m_flushTimer)
        m_flushTimer->stop();
    // A writer of this thread tells its writes at once, from inside these hand-overs.
    m_handingOverLast = true;
    for (auto& c : m_connections_) {
        if (!c->done) {
            c->section->abort();
            dropConnection(c.get());
        }
        // What was received is written; what is written is counted.
        handOver(c.get());
    }
    m_handingOverLast = false;
    m_finalError = error;
    if (m_inFlight > 0 && !m_writerFailed) {
        m_draining = true;
        m_drainTimeout = new QTimer(this);
        m_drainTimeout->setSingleShot(true);
        connect(m_drainTimeout, &QTimer::timeout, this, &WwwDownloader::emitFinished);
        m_drainTimeout->start(10000);
        return;
    }
    emitFinished();
}

void WwwDownloader::emitFinished()
{
    if (m_share) {
        // Its bytes count in the record too: the run ends with the share's end.
        m_awaitingShare = true;
        return;
    }
    m_awaitingShare = false;
    m_draining = false;
    if (m_drainTimeout)
        m_drainTimeout->stop();
    for (auto& c : m_connections_)
        if (c->writer && !c->writerClosed)
            c->writer->close();
    for (FileDataAsyncWriter* w : takeWriters()) {
        w->disconnect(this);
        w->deleteLater();
    }
    m_handedOver.clear();
    publish();
    emit finished(m_finalError);
}
