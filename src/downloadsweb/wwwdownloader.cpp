#include "wwwdownloader.h"

#include "data/qt/filedataasyncwriter.h"
#include "qtapplogstream.h"
#include "qtcurlmulti.h"
#include "wwwdownloadsection.h"
#include "wwwerrors.h"

#include <QMutex>
#include <QThread>
#include <QElapsedTimer>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <utility>

namespace {

// A connection's hand-over buffer holds one block, no more: a libcurl buffer
// that crosses its end goes on in the next one.
constexpr qint64 kHandOverSize = 512 << 10;
// Bytes handed to the writers and not yet written; past it the connections pause.
// Kept short: the writer outruns the network but while the kernel throttles
// dirty pages, and then a longer queue is only memory (12 MiB cost 8 MiB of peak;
// at 4 MiB the buffers kept for reuse cost 1 to 5 MiB more).
constexpr qint64 kMaxInFlight = 2 << 20;
constexpr qint64 kResumeInFlight = 1 << 20;
constexpr qint64 kMinSplit = 2 << 20;
constexpr qint64 kSplitAlign = 64 << 10;
constexpr int kMaxReopenPerSection = 2;
// How often a run that waits for a connection under the limits looks again.
constexpr int kRoomRetryMs = 20;

std::atomic<qlonglong> g_connectionIds{0};

// Open connections of all web downloads per host, so that together they stay
// within the engine's per-server and total limits.
struct ModuleConnections
{
    QMutex mutex;
    QHash<QtHostAndPort, int> perHost;
    int total = 0;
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
}

// Looks and counts under one lock: two downloads in two threads never both
// take the last connection the user's limits leave.
bool reserveConnection(const QtHostAndPort& hp, int perServer, int total)
{
    ModuleConnections& m = moduleConnections();
    QMutexLocker lock(&m.mutex);
    if ((perServer > 0 && m.perHost.value(hp) >= perServer) || (total > 0 && m.total >= total))
        return false;
    ++m.total;
    ++m.perHost[hp];
    return true;
}

} // namespace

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
    QByteArray pending;
    QPointer<FileDataAsyncWriter> writer;
    // The file offset where a writer that opens with its first data starts; -1: opened at once.
    qint64 writeAt = -1;
    bool writerClosed = false;
};

WwwDownloader::WwwDownloader(QObject* parent) : QObject(parent) {}

WwwDownloader::~WwwDownloader()
{
    m_running = false;
    for (auto& c : m_connections_) {
        if (!c->done) {
            c->section->abort();
            c->done = true;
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

qint64 WwwDownloader::doneBytes() const
{
    qint64 done = 0;
    for (const auto& s : m_sections)
        done += s.done;
    return done;
}

qint64 WwwDownloader::bytesSent() const
{
    qint64 sent = m_sentBefore;
    for (const auto& c : m_connections_)
        sent += c->section->sentBytes();
    return sent;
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
    m_sectionFetched.clear();
    for (const auto& sec : std::as_const(m_sections))
        m_sectionFetched.append(sec.offset + sec.done);
    if (limited()) {
        m_tokenTimer = new QTimer(this);
        m_tokenTimer->setInterval(10);
        connect(m_tokenTimer, &QTimer::timeout, this, &WwwDownloader::refillTokens);
        m_tokensAt = -1;
        m_tokens = std::min<qint64>(m_config.maxDownloadSpeed / 20, 16 * 1024);
        m_tokenTimer->start();
    }
    // Slow connections still reach the disk (and the record) several times a second.
    m_flushTimer = new QTimer(this);
    m_flushTimer->setInterval(50);
    connect(m_flushTimer, &QTimer::timeout, this, [this] {
        for (auto& c : m_connections_)
            handOver(c.get());
    });
    if (config.kind == Transfer && !config.memoryTarget)
        m_flushTimer->start();
    if (config.kind != Transfer) {
        openFirstConnection(-1, config.kind == Query ? 0 : -1, -1);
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

void WwwDownloader::openFirstConnection(int sectionIndex, qint64 from, qint64 to)
{
    if (!m_running)
        return;
    // The engine may start this run while other runs still hold every
    // connection its limits allow (an extra connection taken a moment
    // before): the run waits for one to close instead of going past them.
    if (!reserveConnection(remoteHostPort(), m_config.maxConnectionsPerServer, m_config.maxConnectionsTotal)) {
        QTimer::singleShot(kRoomRetryMs, this, [this, sectionIndex, from, to] {
            openFirstConnection(sectionIndex, from, to);
        });
        return;
    }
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
}

int WwwDownloader::pickWork(qint64& from, qint64& to)
{
    for (int i = 0; i < m_sections.size(); ++i) {
        const auto& s = m_sections.at(i);
        if (m_sectionBusy.at(i))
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
    const WwwDownloadSection::Mode mode =
        m_config.kind == Transfer ? WwwDownloadSection::Transfer : WwwDownloadSection::HeadOnly;
    // Ranges of extra connections are closed so their connections can be reused.
    const qint64 last = first ? -1 : to;
    c->section = std::make_unique<WwwDownloadSection>(m_multi, request, from, last, mode);
    c->section->onHead = [this, raw](const WwwResponseHead& head) { return onConnectionHead(raw, head); };
    // A body that ends where the range ends completes on its own, and its connection can serve
    // the next request; only bytes past the end stop it. A stop from the write callback at the
    // response's own end would leave libcurl to see that end only at its next timer.
    c->section->onData = [this, raw](const char* data, qint64 size) { return onConnectionData(raw, data, size); };
    c->section->mayReceive = [this] { return !limited() || m_tokens > 0; };
    c->section->setLimited(limited());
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
    QtConnectionsMap delta;
    delta.insert(raw->hp, 1);
    applyConnectionsMapDelta(m_connections, delta, true);
    emit connectionsChanged(delta);
    raw->section->start();
}

QtHostAndPort WwwDownloader::remoteHostPort() const
{
    // Through a proxy the connection is the proxy's.
    const QUrl url = m_config.request.proxyUrl.isEmpty() ? m_config.request.url : QUrl(m_config.request.proxyUrl);
    return QtHostAndPort(url.host(), url.port(url.scheme() == QLatin1String("https") ? 443 : 80));
}

AbstractError WwwDownloader::validateFirstHead(const WwwResponseHead& head, qint64 requestedFrom)
{
    const bool resuming = requestedFrom > 0;
    if (head.status == 206) {
        if (head.rangeFirst != std::max<qint64>(requestedFrom, 0)) {
            m_resumeSupport = 2;
            return WwwErrors::downloadError(1, OMX_SOURCE);
        }
        // With nothing stored yet a new total is no change that matters (the size is taken below).
        if (m_size >= 0 && head.rangeTotal >= 0 && head.rangeTotal != m_size &&
            (doneBytes() > 0 || m_config.sizeIsBound || m_config.kind != Transfer)) {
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
    m_resumeSupport = head.acceptsRanges() ? 1 : (head.header("accept-ranges").isEmpty() && head.status != 200 ? 0 : 2);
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
    if (head.contentLength < 0 && !head.header("content-length").isEmpty()) {
        // A length no one can read makes the end of the body unknowable: nothing could be trusted as complete.
        m_pendingError = WwwErrors::fromCurl(CURLE_WEIRD_SERVER_REPLY, false, false,
                                             QStringLiteral("Invalid Content-Length"), OMX_SOURCE);
        return false;
    }
    const AbstractError error = validateFirstHead(head, c->requestedFrom);
    if (error.isError()) {
        m_pendingError = error;
        return false;
    }
    if (m_config.kind == Transfer && !m_config.sizeIsBound && doneBytes() == 0 && c->requestedFrom <= 0 &&
        head.resourceSize() != m_size && m_sections.size() == 1) {
        // An earlier query's size is stale once the answer carrying the body says otherwise (or
        // names none): keeping it would cut the file short or wait for bytes that never come.
        m_size = head.resourceSize();
        m_sections[0] = {0, m_size, 0};
        c->end = m_size > 0 ? m_size - 1 : -1;
    }
    if (m_size < 0)
        m_size = head.resourceSize();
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
        m_segmentsAllowed = !m_config.memoryTarget && m_resumeSupport == 1 && m_size >= kMinSplit / 2 &&
                            m_config.maxConnections > 1 && m_config.writeOffset == 0;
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
        // stream's small segment is one hand-over to the writers' thread, not three.
        const qint64 offset = m_config.writeOffset + c->pos;
        c->writeAt = m_config.sizeIsBound ? offset : -1;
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
    if (m_config.writersThread)
        writer->moveToThread(m_config.writersThread);
    // The writer reports each chunk once written; only then is it done.
    connect(writer, &FileDataAsyncWriter::dataProcessed, this,
            [this, sectionIndex](qint64 written) { onWritten(sectionIndex, written); });
    connect(writer, &FileDataAsyncWriter::failed, this, [this, writer] {
        if (!m_running)
            return;
        m_writerFailed = true;
        finish(writer->lastError());
    });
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
    qint64 take = size;
    if (c->end >= 0)
        take = std::min(take, c->end - c->pos + 1);
    m_bodyReceived += size;
    if (take <= 0) {
        c->pos += size;
        return false;
    }
    if (m_config.memoryTarget) {
        m_memory.append(data, take);
        m_sections[c->sectionIndex].done += take;
    } else {
        if (c->pending.isNull())
            c->pending = spareBuffer();
        for (qint64 at = 0; at < take;) {
            // Without a writer to take the block it grows; no loop waits for room.
            const qint64 room = kHandOverSize - c->pending.size();
            const qint64 n = room > 0 ? std::min(room, take - at) : take - at;
            c->pending.append(data + at, n);
            at += n;
            if (c->pending.size() >= kHandOverSize)
                handOver(c);
        }
    }
    c->pos += take;
    if (take < size)
        c->pos = c->end + 1;
    if (c->sectionIndex >= 0)
        m_sectionFetched[c->sectionIndex] = std::max(m_sectionFetched[c->sectionIndex], c->pos);
    if (limited())
        m_tokens -= size;
    m_progressed = true;
    return take == size;
}

void WwwDownloader::handOver(Connection* c, bool last)
{
    if (!c->writer || c->writerClosed || (c->pending.isEmpty() && !last))
        return;
    const qint64 size = c->pending.size();
    FileDataAsyncWriter* writer = c->writer;
    m_inFlight += size;
    if (m_inFlight > kMaxInFlight)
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
        c->pending = spareBuffer();
}

QByteArray WwwDownloader::spareBuffer()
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
        spare.reserve(kHandOverSize);
        return spare;
    }
    spare.resize(0);
    return spare;
}

void WwwDownloader::onWritten(int sectionIndex, qint64 size)
{
    if (!m_running && !m_draining)
        return;
    m_inFlight -= size;
    if (sectionIndex >= 0 && sectionIndex < m_sections.size())
        m_sections[sectionIndex].done += size;
    if (m_draining) {
        if (m_inFlight <= 0)
            emitFinished();
        return;
    }
    updateHold();
    m_progressed = true;
    checkFinished();
}

void WwwDownloader::updateHold()
{
    const bool hold = m_inFlight > kMaxInFlight;
    const bool release = m_inFlight < kResumeInFlight;
    for (auto& c : m_connections_) {
        if (c->done)
            continue;
        if (hold)
            c->section->setHold(true);
        else if (release)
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
    return m_config.maxDownloadSpeed > 0 && m_config.maxDownloadSpeed < (qint64(1) << 62);
}

void WwwDownloader::refillTokens()
{
    if (!m_tokenClock.isValid())
        m_tokenClock.start();
    const qint64 now = m_tokenClock.elapsed();
    if (m_tokensAt < 0)
        m_tokensAt = now;
    const qint64 limit = m_config.maxDownloadSpeed;
    // One download shares one budget among its connections; no burst above a tick or two.
    m_tokens = std::min(m_tokens + limit * (now - m_tokensAt) / 1000, std::max<qint64>(limit / 10, 32 * 1024));
    m_tokensAt = now;
    if (m_tokens <= 0 || !m_running)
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
    countConnection(c->hp, -1);
    if (c->sectionIndex >= 0 && c->sectionIndex < m_sectionBusy.size())
        m_sectionBusy[c->sectionIndex] = false;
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
    }
    // Later data of this connection goes nowhere; the writer closes after its queue.
    handOver(c, m_config.kind == Transfer);
    dropConnection(c);
    applySpeedLimits();

    const WwwResponseHead& head = s->head();
    const bool ourStop = (code == CURLE_WRITE_ERROR && (s->stoppedByData() || s->stoppedAfterHead()))
        || (code == CURLE_ABORTED_BY_CALLBACK && s->stoppedAfterHead());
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
    } else {
        // A redirect to a scheme libcurl cannot fetch is for the engine to translate.
        // A server must not point the engine at this machine's own files.
        const bool redirected = c->first && !s->lastLocation().isEmpty() && !QUrl(s->lastLocation()).isLocalFile();
        error = WwwErrors::fromCurl(code, redirected, !m_config.request.proxyUrl.isEmpty(), s->errorText(), OMX_SOURCE,
                                    s->connectCode() == 407);
    }
    if (error.isError()) {
        const bool others = activeConnections() > 0;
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

bool WwwDownloader::goOnWithFewer(Connection* c)
{
    // A server that refuses an extra connection still serves the others.
    if (activeConnections() == 0 || c->sectionIndex < 0 || m_sectionRetries[c->sectionIndex] >= kMaxReopenPerSection)
        return false;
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
    const int wanted = m_segmentsAllowed ? m_config.maxConnections : 1;
    while (activeConnections() < wanted) {
        qint64 from = 0, to = -1;
        int index = pickWork(from, to);
        if (index < 0 && m_segmentsAllowed) {
            // Split the running connection with the most left to fetch.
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
                break;
            qint64 mid = best->pos + bestLeft / 2;
            mid -= mid % kSplitAlign;
            if (mid <= best->pos)
                break;
            auto& old = m_sections[best->sectionIndex];
            const qint64 oldEnd = old.offset + old.size;
            old.size = mid - old.offset;
            best->end = mid - 1;
            m_sections.append({mid, oldEnd - mid, 0});
            m_sectionRetries.append(0);
            m_sectionBusy.append(false);
            m_sectionFetched.append(mid);
            index = int(m_sections.size()) - 1;
            from = mid;
            to = oldEnd - 1;
        }
        if (index < 0 || !m_headSeen)
            break;
        if (!reserveConnection(remoteHostPort(), m_config.maxConnectionsPerServer, m_config.maxConnectionsTotal)) {
            if (activeConnections() > 0)
                break;
            // None of its own left open: it waits for room as a first connection does.
            if (!m_waitingForRoom) {
                m_waitingForRoom = true;
                QTimer::singleShot(kRoomRetryMs, this, [this] {
                    m_waitingForRoom = false;
                    scheduleMoreConnections();
                });
            }
            return;
        }
        openConnection(index, from, to, false);
        Connection* c = m_connections_.back().get();
        if (!m_config.memoryTarget)
            c->writer = makeWriter(m_config.writeOffset + from, index, true);
    }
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
    finish(AbstractError());
}

void WwwDownloader::finish(const AbstractError& error)
{
    if (!m_running)
        return;
    m_running = false;
    if (m_tokenTimer)
        m_tokenTimer->stop();
    if (m_flushTimer)
        m_flushTimer->stop();
    for (auto& c : m_connections_) {
        if (!c->done) {
            c->section->abort();
            dropConnection(c.get());
        }
        // What was received is written; what is written is counted.
        handOver(c.get());
    }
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
    emit finished(m_finalError);
}
