#include "wwwdownloadsection.h"

#include "fs/qt/utils.h"
#include "qt/misc/urlschemes.h"
#include "wwwkeptanswers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QUrl>
#include <algorithm>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

// The web schemes as libcurl's bits: its list form is parsed name by name against
// every protocol it knows, twice per request, a twentieth of the request's set-up.
long curlSchemes()
{
    static const long mask = [] {
        static const QHash<QString, long> bits{
            {QStringLiteral("http"), CURLPROTO_HTTP},     {QStringLiteral("https"), CURLPROTO_HTTPS},
            {QStringLiteral("ftp"), CURLPROTO_FTP},       {QStringLiteral("ftps"), CURLPROTO_FTPS},
            {QStringLiteral("sftp"), CURLPROTO_SFTP},     {QStringLiteral("gopher"), CURLPROTO_GOPHER},
            {QStringLiteral("rtmp"), CURLPROTO_RTMP},     {QStringLiteral("rtsp"), CURLPROTO_RTSP},
            {QStringLiteral("tftp"), CURLPROTO_TFTP}};
        long all = 0;
        for (const QString& scheme : wwwSchemes())
            all |= bits.value(scheme);
        return all;
    }();
    return mask;
}

// Set while the process runs; looked up once.
const QByteArray& knownHostsFile()
{
    static const QByteArray path = QDir::home().filePath(QStringLiteral(".ssh/known_hosts")).toUtf8();
    return path;
}

// The bit form is the one of the two that costs nothing per request.
void setProtocols(CURL* e)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    curl_easy_setopt(e, CURLOPT_PROTOCOLS, curlSchemes());
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS, curlSchemes());
#pragma GCC diagnostic pop
}
constexpr long kMaxRedirects = 20;
// Per connection, and once more for a paused one's kept data: 256 KiB cost
// about 0.8 MiB more peak over four connections and no less processor time.
constexpr long kBufferSize = 128 * 1024;
constexpr long kLimitedBufferSize = 16 * 1024;
// Enough for a module to tell its kind of data from another's.
constexpr qsizetype kBodyHeadSize = 16;
// How long a query waits past its head for a small body to keep: a body sent apart from its
// head comes within a delayed acknowledgement (40 to 200 ms); a slower one is the transfer's.
constexpr qint64 kKeptBodyWaitMs = 250;
// Asked of SO_RCVBUF for a transfer's socket; the kernel keeps twice as much.
constexpr qint64 kReceiveBuffer = 4 << 20;

// The largest SO_RCVBUF a program may ask for; 0 when unknown.
qint64 systemReceiveBufferMax()
{
    static const qint64 max = readSystemFile(QStringLiteral("/proc/sys/net/core/rmem_max")).trimmed().toLongLong();
    return max;
}

int sectionExIndex()
{
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

QByteArray toUtf8(const QString& s)
{
    return s.toUtf8();
}

} // namespace

qint64 wwwReceiveBufferFor(qint64 systemMax)
{
    return systemMax >= kReceiveBuffer ? kReceiveBuffer : 0;
}

WwwDownloadSection::WwwDownloadSection(QtCurlMulti* multi, const WwwRequest& request, qint64 first, qint64 last,
                                       Mode mode)
    : m_multi(multi), m_request(request), m_first(first), m_last(last), m_mode(mode),
      m_fileTransfer(wwwIsFileTransfer(request.url, request.proxyUrl))
{
    m_easy = m_multi->takeEasy();
    setupOptions();
}

WwwDownloadSection::WwwDownloadSection(QtCurlMulti* multi, std::shared_ptr<const WwwKeptAnswer> answer)
    : m_multi(multi), m_request(answer->request), m_first(0), m_last(-1), m_mode(Transfer), m_fileTransfer(false),
      m_replay(std::move(answer))
{
    m_lastLocation = m_replay->lastLocation;
}

WwwDownloadSection::~WwwDownloadSection()
{
    abort();
    // Given back before the header list it points to goes.
    m_multi->giveBackEasy(m_easy);
    curl_slist_free_all(m_headers);
}

void WwwDownloadSection::setupOptions()
{
    CURL* e = m_easy;
    curl_easy_setopt(e, CURLOPT_PRIVATE, this);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(e, CURLOPT_URL, m_request.url.toEncoded().constData());
    setProtocols(e);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(e, CURLOPT_POSTREDIR, long(CURL_REDIR_POST_ALL & ~(CURL_REDIR_POST_301 | CURL_REDIR_POST_302 | CURL_REDIR_POST_303)));
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, m_request.connectTimeoutS);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, m_request.noDataTimeoutS);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &WwwDownloadSection::headerCallback);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &WwwDownloadSection::writeCallback);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(e, CURLOPT_FILETIME, 1L);
    curl_easy_setopt(e, CURLOPT_SOCKOPTFUNCTION, &WwwDownloadSection::socketOptionsCallback);
    curl_easy_setopt(e, CURLOPT_SOCKOPTDATA, this);
    if (m_mode != Transfer) {
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &WwwDownloadSection::progressCallback);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
    }
    curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &WwwDownloadSection::sslContextCallback);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, this);
    // Without a known-hosts file libcurl would accept any SFTP host key; with one
    // and no key callback it accepts only a key that matches the file.
    curl_easy_setopt(e, CURLOPT_SSH_KNOWNHOSTS, knownHostsFile().constData());
    // The cookie engine keeps what the server sets along a redirect chain.
    curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
    for (const QNetworkCookie& c : std::as_const(m_request.cookies)) {
        QNetworkCookie cookie = c;
        if (cookie.domain().isEmpty())
            cookie.setDomain(m_request.url.host());
        if (cookie.path().isEmpty())
            cookie.setPath(QStringLiteral("/"));
        const QByteArray line = "Set-Cookie: " + cookie.toRawForm(QNetworkCookie::Full);
        curl_easy_setopt(e, CURLOPT_COOKIELIST, line.constData());
    }
    if (m_request.compressed)
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    if (!m_request.referer.isEmpty())
        curl_easy_setopt(e, CURLOPT_REFERER, toUtf8(m_request.referer).constData());
    if (!m_request.user.isEmpty() || !m_request.password.isEmpty()) {
        curl_easy_setopt(e, CURLOPT_USERNAME, toUtf8(m_request.user).constData());
        curl_easy_setopt(e, CURLOPT_PASSWORD, toUtf8(m_request.password).constData());
        curl_easy_setopt(e, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    }
    if (!m_request.proxyUrl.isEmpty()) {
        curl_easy_setopt(e, CURLOPT_PROXY, toUtf8(m_request.proxyUrl).constData());
        if (!m_request.proxyUser.isEmpty()) {
            curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, toUtf8(m_request.proxyUser).constData());
            curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, toUtf8(m_request.proxyPassword).constData());
            curl_easy_setopt(e, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
        }
    } else {
        curl_easy_setopt(e, CURLOPT_PROXY, "");
    }
    if (!m_request.pinnedPublicKey.isEmpty()) {
        // Accepted by the user: the key alone identifies the server now.
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
        curl_easy_setopt(e, CURLOPT_PINNEDPUBLICKEY, m_request.pinnedPublicKey.constData());
    }
    bool hasContentType = false;
    bool hasUserAgent = false;
    for (const auto& h : std::as_const(m_request.headers)) {
        if (h.first.compare("content-type", Qt::CaseInsensitive) == 0)
            hasContentType = true;
        if (h.first.compare("user-agent", Qt::CaseInsensitive) == 0)
            hasUserAgent = true;
        m_headers = curl_slist_append(m_headers, (h.first + ": " + h.second).constData());
    }
    if (!m_request.userAgent.isEmpty()) {
        // A header line of the request is formatted once; the option's line twice (by
        // itself, then into the request), a character at a time: a browser's hundred
        // characters cost more than the rest of a small file's request. A proxy's
        // CONNECT takes the option only; a caller's own line wins, as libcurl lets it.
        const QByteArray agent = toUtf8(m_request.userAgent);
        if (m_request.proxyUrl.isEmpty() && !hasUserAgent)
            m_headers = curl_slist_append(m_headers, ("User-Agent: " + agent).constData());
        else
            curl_easy_setopt(e, CURLOPT_USERAGENT, agent.constData());
    }
    if (m_first >= 0) {
        m_rangeText = QByteArray::number(m_first) + '-' + (m_last >= 0 ? QByteArray::number(m_last) : QByteArray());
        curl_easy_setopt(e, CURLOPT_RANGE, m_rangeText.constData());
        if (!m_request.ifRange.isEmpty())
            m_headers = curl_slist_append(m_headers, ("If-Range: " + m_request.ifRange).constData());
    }
    if (m_request.post) {
        m_postCopy = m_request.postData;
        if (!hasContentType) {
            const QByteArray t = m_postCopy.trimmed();
            const bool json = t.startsWith('{') || t.startsWith('[');
            m_headers = curl_slist_append(m_headers, json ? "Content-Type: application/json"
                                                          : "Content-Type: application/x-www-form-urlencoded");
        }
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_postCopy.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, m_postCopy.constData());
    }
    if (m_mode == NoBody && !m_request.post)
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    if (m_headers)
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, m_headers);
}

void WwwDownloadSection::start()
{
    if (m_active)
        return;
    m_active = true;
    if (m_replay) {
        postReplayStep();
        return;
    }
    // A limited transfer reads in small steps so that no burst overshoots the limit.
    curl_easy_setopt(m_easy, CURLOPT_BUFFERSIZE, m_limited ? kLimitedBufferSize : kBufferSize);
    if (onRequestHeaders) {
        QStringList lines;
        lines << QStringLiteral("%1 %2").arg(m_request.post ? "POST" : "GET",
                                              m_request.url.toDisplayString(QUrl::RemoveUserInfo));
        if (!m_rangeText.isEmpty())
            lines << QStringLiteral("Range: bytes=") + QString::fromLatin1(m_rangeText);
        for (const auto& h : std::as_const(m_request.headers)) {
            const bool secret = h.first.compare("authorization", Qt::CaseInsensitive) == 0 ||
                                h.first.compare("cookie", Qt::CaseInsensitive) == 0;
            lines << QString::fromLatin1(h.first) + QStringLiteral(": ") +
                         (secret ? QStringLiteral("***") : QString::fromLatin1(h.second));
        }
        if (!m_request.cookies.isEmpty())
            lines << QStringLiteral("Cookie: ***");
        onRequestHeaders(lines);
    }
    m_multi->add(m_easy, this);
}

void WwwDownloadSection::abort()
{
    if (!m_active)
        return;
    m_active = false;
    if (m_easy)
        m_multi->remove(m_easy);
}

void WwwDownloadSection::postReplayStep()
{
    if (!m_replayAlive)
        m_replayAlive = std::make_shared<char>();
    m_multi->later([this, alive = std::weak_ptr<char>(m_replayAlive)] {
        if (!alive.expired())
            replayStep();
    });
}

void WwwDownloadSection::replayStep()
{
    if (!m_active || m_paused)
        return;
    if (!m_replayHeadDone) {
        m_replayHeadDone = true;
        m_head = m_replay->head;
        m_headerBytes = m_replay->headerBytes;
        m_headDone = true;
        if (onHead && !onHead(m_head)) {
            m_abortedByHead = true;
            curlTransferDone(nullptr, CURLE_WRITE_ERROR);
            return;
        }
        if (!m_active)
            return;
    }
    if (m_hold || (mayReceive && !mayReceive())) {
        m_paused = true;
        return;
    }
    const QByteArray& body = m_replay->body;
    m_bodyBytes += body.size();
    if (onData && !onData(body.constData(), body.size())) {
        m_stoppedByData = true;
        curlTransferDone(nullptr, CURLE_WRITE_ERROR);
        return;
    }
    curlTransferDone(nullptr, CURLE_OK);
}

bool WwwDownloadSection::keepsWholeBody() const
{
    const WwwResponseHead& h = m_head;
    const QByteArray cache = h.header("cache-control").toLower().replace(' ', QByteArray());
    // What the server asks to be fetched again each time is; so is an answer reached through a
    // redirect (its target may be made for one request).
    const bool refetch = cache.contains("no-store") || cache.contains("no-cache") || cache.contains("max-age=0") ||
                         h.header("pragma").toLower().contains("no-cache") || !m_lastLocation.isEmpty();
    return m_keepBodyUpTo > 0 && !m_request.post && (h.status == 200 || h.status == 206) && !h.isCompressed() &&
           h.contentLength > 0 && h.contentLength <= m_keepBodyUpTo && h.resourceSize() == h.contentLength &&
           (!h.hasContentRange() || h.rangeFirst == 0) && !refetch &&
           WwwKeptAnswers::forCurrentThread().hasRoomFor(h.contentLength);
}

QByteArray WwwDownloadSection::wholeBody() const
{
    return m_keepingBody && m_body.size() == m_head.contentLength ? m_body : QByteArray();
}


void WwwDownloadSection::setMaxSendSpeed(qint64 bytesPerSecond)
{
    if (!m_easy)
        return;
    curl_easy_setopt(m_easy, CURLOPT_MAX_SEND_SPEED_LARGE, curl_off_t(bytesPerSecond));
}

void WwwDownloadSection::setHold(bool hold)
{
    m_hold = hold;
    if (!hold)
        resume();
}

void WwwDownloadSection::resume()
{
    if (m_hold || !m_paused || !m_active)
        return;
    m_paused = false;
    if (m_replay) {
        postReplayStep();
        return;
    }
    // May hand the kept data to the write callback at once. When the callback
    // refuses it there, libcurl returns the error here and does not run the
    // handle again until its socket stirs: a server that keeps the connection
    // open would hold the transfer past its end.
    const CURLcode code = curl_easy_pause(m_easy, CURLPAUSE_CONT);
    if (code != CURLE_OK) {
        m_multi->endNow(m_easy, code);
        return;
    }
    m_multi->kick();
}

qint64 WwwDownloadSection::sentBytes() const
{
    curl_off_t v = 0;
    if (!m_easy)
        return 0;
    curl_easy_getinfo(m_easy, CURLINFO_SIZE_UPLOAD_T, &v);
    return v;
}

QString WwwDownloadSection::effectiveUrl() const
{
    if (m_replay)
        return m_replay->effectiveUrl;
    char* url = nullptr;
    curl_easy_getinfo(m_easy, CURLINFO_EFFECTIVE_URL, &url);
    return url ? QString::fromUtf8(url) : QString();
}

int WwwDownloadSection::connectCode() const
{
    long code = 0;
    if (!m_easy)
        return 0;
    curl_easy_getinfo(m_easy, CURLINFO_HTTP_CONNECTCODE, &code);
    return int(code);
}

int WwwDownloadSection::redirectCount() const
{
    long n = 0;
    if (!m_easy)
        return 0;
    curl_easy_getinfo(m_easy, CURLINFO_REDIRECT_COUNT, &n);
    return int(n);
}

QList<QNetworkCookie> WwwDownloadSection::cookies() const
{
    if (m_replay)
        return m_replay->cookies;
    QList<QNetworkCookie> out;
    curl_slist* list = nullptr;
    curl_easy_getinfo(m_easy, CURLINFO_COOKIELIST, &list);
    for (curl_slist* it = list; it; it = it->next) {
        // Netscape form: domain, subdomains, path, secure, expiry, name, value.
        const QList<QByteArray> f = QByteArray(it->data).split('\t');
        if (f.size() < 7)
            continue;
        QNetworkCookie c(f.at(5), f.at(6));
        QByteArray domain = f.at(0);
        if (domain.startsWith("#HttpOnly_")) {
            domain = domain.mid(10);
            c.setHttpOnly(true);
        }
        c.setDomain(QString::fromLatin1(domain));
        c.setPath(QString::fromLatin1(f.at(2)));
        c.setSecure(f.at(3) == "TRUE");
        if (f.at(4).toLongLong() > 0)
            c.setExpirationDate(QDateTime::fromSecsSinceEpoch(f.at(4).toLongLong()));
        out.append(c);
    }
    curl_slist_free_all(list);
    return out;
}

size_t WwwDownloadSection::headerCallback(char* data, size_t size, size_t count, void* userp)
{
    auto* self = static_cast<WwwDownloadSection*>(userp);
    const size_t n = size * count;
    self->m_headerBytes += qint64(n);
    const QByteArrayView line(data, qsizetype(n));
    const QByteArrayView trimmed = line.trimmed();
    if (self->m_fileTransfer) {
        // The server's replies come here too; only libcurl's own lines of what SIZE, MDTM
        // and REST told are the file's head.
        const qsizetype colon = trimmed.indexOf(':');
        const QByteArrayView name = colon > 0 ? trimmed.first(colon) : QByteArrayView();
        for (const char* own : {"content-length", "last-modified", "accept-ranges"})
            if (name.compare(own, Qt::CaseInsensitive) == 0)
                self->m_head.addLine(trimmed);
        return n;
    }
    if (trimmed.startsWith("HTTP/"))
        self->m_headDone = false;
    if (!trimmed.isEmpty()) {
        self->m_head.addLine(trimmed);
        return n;
    }
    // End of one response head.
    if (self->onResponseHead && self->m_head.status > 0)
        self->onResponseHead(self->m_head);
    if (self->m_head.isRedirect()) {
        const QUrl base(self->effectiveUrl());
        self->m_lastLocation = base.resolved(QUrl::fromEncoded(self->m_head.header("location"))).toString();
    }
    if (self->m_head.status >= 200 && !self->m_head.isRedirect()) {
        self->m_headDone = true;
        if (self->m_head.contentLength != 0)
            self->acknowledgeAtOnce();
        if (self->m_head.isSuccess()) {
            if (self->onHead && !self->onHead(self->m_head)) {
                self->m_abortedByHead = true;
                return 0;
            }
            if (self->m_mode == HeadOnly) {
                // A small whole body that comes with the head is kept: the transfer after
                // the query needs no request of its own then.
                self->m_keepingBody = self->keepsWholeBody();
                self->m_headEnded.start();
                // Body bytes that came with the head still reach writeCallback; the
                // progress callback that follows in the same read ends the transfer,
                // so nothing waits on the network for them.
                self->m_headOnlyEnded = true;
                return n;
            }
        }
    }
    return n;
}

size_t WwwDownloadSection::writeCallback(char* data, size_t size, size_t count, void* userp)
{
    auto* self = static_cast<WwwDownloadSection*>(userp);
    const size_t n = size * count;
    // A file's query writes its head lines as body bytes too; they are no file's bytes.
    if (self->m_fileTransfer && self->m_mode == NoBody)
        return n;
    if (!self->m_headDone && self->m_head.status == 0 && !self->m_abortedByHead) {
        // FTP and the like: no HTTP head, the resource speaks through its data.
        self->makeFileTransferHead();
        if (self->onHead && !self->onHead(self->m_head)) {
            self->m_abortedByHead = true;
            return 0;
        }
    }
    if (!self->m_head.isSuccess())
        return n;
    if (self->m_mode != Transfer) {
        // Taken, not refused: the progress callback right after ends the transfer
        // (or libcurl does, when this was the whole body); a refusal here would
        // leave libcurl to notice the end only at its next timer.
        if (self->m_bodyHead.isEmpty())
            self->m_bodyHead = QByteArray(data, qsizetype(std::min<size_t>(n, kBodyHeadSize)));
        if (self->m_keepingBody && self->m_body.isEmpty() && qint64(n) <= self->m_head.contentLength)
            self->m_body = QByteArray(data, qsizetype(n)); // kept as large as it is, no growth room
        else if (self->m_keepingBody && self->m_body.size() + qint64(n) <= self->m_head.contentLength)
            self->m_body.append(data, qsizetype(n));
        else
            self->m_keepingBody = false;
        self->m_headOnlyEnded = true;
        self->m_stoppedAfterHead = true;
        return n;
    }
    if (self->m_hold || (self->mayReceive && !self->mayReceive())) {
        self->m_paused = true;
        self->updateReadBatch(true);
        return CURL_WRITEFUNC_PAUSE;
    }
    self->m_bodyBytes += qint64(n);
    self->updateReadBatch(false);
    if (self->onData && !self->onData(data, qint64(n))) {
        self->m_stoppedByData = true;
        return 0;
    }
    return n;
}

int WwwDownloadSection::socketOptionsCallback(void* userp, curl_socket_t socket, curlsocktype purpose)
{
    auto* self = static_cast<WwwDownloadSection*>(userp);
    // A fast server outran the autotuned buffer (full, with drops): every read then reopened
    // the window, and the server's next bytes were sent and received from this thread. A
    // buffer of its own keeps them in the server's (0.9x of the processor time), set before
    // the connection so the window's scale covers it. Only where the system lets a program
    // take all of it: a smaller one would end the autotuning below what it reaches. A query's
    // connection too: the transfer after it takes it over.
    const qint64 bytes = wwwReceiveBufferFor(systemReceiveBufferMax());
    if (purpose == CURLSOCKTYPE_IPCXN && !self->m_limited && bytes > 0) {
        const int value = int(bytes);
        setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &value, sizeof value);
    }
    return CURL_SOCKOPT_OK;
}

void WwwDownloadSection::updateReadBatch(bool paused)
{
    if (m_readBatch <= 0 || m_limited)
        return;
    if (m_batchable < 0) {
        // Only where every byte on the socket is this body's, in order (no TLS records, no
        // HTTP/2 streams of other transfers, no decoding), and where the socket has its own
        // buffer: else the kernel clamps the window to the mark, and the server's next bytes
        // wait for every read.
        long version = 0;
        char* scheme = nullptr;
        curl_easy_getinfo(m_easy, CURLINFO_HTTP_VERSION, &version);
        curl_easy_getinfo(m_easy, CURLINFO_SCHEME, &scheme);
        m_batchable = version >= CURL_HTTP_VERSION_1_0 && version <= CURL_HTTP_VERSION_1_1 && scheme &&
                      qstricmp(scheme, "http") == 0 && m_head.contentLength >= 0 && !m_request.compressed &&
                      m_head.header("transfer-encoding").isEmpty() &&
                      wwwReceiveBufferFor(systemReceiveBufferMax()) > 0;
    }
    if (!m_batchable)
        return;
    // Bytes that never come would never wake the transfer: the mark never exceeds what is left,
    // and while libcurl keeps data back it is 1, so the kept connection's next response comes at once.
    const qint64 left = m_head.contentLength - m_bodyBytes;
    setLowWater(paused ? 1 : int(std::clamp<qint64>(left, 1, m_readBatch)));
}

void WwwDownloadSection::lookAtReadBatch()
{
    if (m_bodyBytes == std::exchange(m_bodyBytesAtLook, m_bodyBytes))
        setLowWater(1);
}

void WwwDownloadSection::acknowledgeAtOnce()
{
    // A server that writes its body apart from the head holds that small write until the head is
    // acknowledged (Nagle's rule), and a kept connection acknowledges late (up to 40 ms an answer).
    const curl_socket_t s = m_multi->socketOf(m_easy);
    const int one = 1;
    if (s != CURL_SOCKET_BAD)
        setsockopt(s, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
}

void WwwDownloadSection::setLowWater(int bytes)
{
    if (bytes == m_lowWater)
        return;
    const curl_socket_t s = m_multi->socketOf(m_easy);
    if (s == CURL_SOCKET_BAD)
        return;
    if (setsockopt(s, SOL_SOCKET, SO_RCVLOWAT, &bytes, sizeof bytes) == 0)
        m_lowWater = bytes;
}

int WwwDownloadSection::progressCallback(void* userp, curl_off_t, curl_off_t received, curl_off_t, curl_off_t)
{
    auto* self = static_cast<WwwDownloadSection*>(userp);
    if (!self->m_headOnlyEnded)
        return 0;
    // The whole body came with the head: libcurl ends the transfer by itself and keeps
    // the connection for the next request; a stop here would close it.
    const qint64 length = self->m_head.contentLength;
    if (length >= 0 && received >= length)
        return 0;
    // A small body worth keeping that a server sent apart from its head (a second write,
    // held back until the head's acknowledgement): closing here would cost the start a
    // second request and a new connection for a few bytes still on their way.
    if (self->m_keepingBody && self->m_body.size() < length && self->m_headEnded.elapsed() < kKeptBodyWaitMs)
        return 0;
    self->m_stoppedAfterHead = true;
    return 1;
}

CURLcode WwwDownloadSection::sslContextCallback(CURL*, void* sslCtx, void* userp)
{
    auto* ctx = static_cast<SSL_CTX*>(sslCtx);
    SSL_CTX_set_ex_data(ctx, sectionExIndex(), userp);
    SSL_CTX_set_verify(ctx, SSL_CTX_get_verify_mode(ctx),
                       reinterpret_cast<int (*)(int, X509_STORE_CTX*)>(&WwwDownloadSection::verifyCallback));
    return CURLE_OK;
}

int WwwDownloadSection::verifyCallback(int preverifyOk, void* storeCtx)
{
    auto* store = static_cast<X509_STORE_CTX*>(storeCtx);
    if (preverifyOk)
        return preverifyOk;
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* self = ssl ? static_cast<WwwDownloadSection*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), sectionExIndex()))
                     : nullptr;
    X509* leaf = X509_STORE_CTX_get0_cert(store);
    if (self && leaf && self->m_leafKey.isEmpty()) {
        unsigned char* buf = nullptr;
        int len = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(leaf), &buf);
        if (len > 0)
            self->m_leafKey = QByteArray(reinterpret_cast<char*>(buf), len);
        OPENSSL_free(buf);
        buf = nullptr;
        len = i2d_X509(leaf, &buf);
        if (len > 0)
            self->m_leafCert = QByteArray(reinterpret_cast<char*>(buf), len);
        OPENSSL_free(buf);
    }
    return preverifyOk;
}

void WwwDownloadSection::makeFileTransferHead()
{
    curl_off_t length = -1;
    curl_easy_getinfo(m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (m_mode == NoBody && m_head.contentLength >= 0)
        length = m_head.contentLength; // libcurl's line of SIZE
    curl_off_t time = -1;
    curl_easy_getinfo(m_easy, CURLINFO_FILETIME_T, &time);
    m_headDone = true;
    m_head.status = 200;
    m_head.contentLength = length;
    if (m_fileTransfer && m_first > 0) {
        // A resumed transfer: the server took the offset (REST, a seek), and the length is what is left.
        m_head.status = 206;
        m_head.rangeFirst = m_first;
        m_head.rangeTotal = length >= 0 ? m_first + length : -1;
        m_head.rangeLast = m_head.rangeTotal >= 0 ? m_head.rangeTotal - 1 : -1;
        m_head.headers.append({QByteArrayLiteral("accept-ranges"), QByteArrayLiteral("bytes")});
    }
    if (m_fileTransfer && time >= 0 && m_head.header("last-modified").isEmpty())
        m_head.headers.append(
            {QByteArrayLiteral("last-modified"), wwwHttpDateText(QDateTime::fromSecsSinceEpoch(time, Qt::UTC))});
}

void WwwDownloadSection::curlTransferDone(CURL*, CURLcode result)
{
    m_active = false;
    if (result == CURLE_OK && m_fileTransfer && m_mode == NoBody && !m_headDone) {
        // A query of an FTP file asks SIZE, MDTM and REST 0 and fetches nothing: its head ends with it.
        makeFileTransferHead();
        if (onHead && !onHead(m_head)) {
            m_abortedByHead = true;
            result = CURLE_WRITE_ERROR;
        }
    }
    if (onDone)
        onDone(result, errorText());
}
