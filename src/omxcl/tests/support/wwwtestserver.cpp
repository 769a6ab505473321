/*
 * Accepts loopback connections, gathers each one's bytes until a whole request is there, logs it
 * and answers from the handler registered for its path. Control runs from onNewConnection()
 * through onReadable() and respond() to sendChunked() for answers that are paced, cut or ended by
 * closing. Per-socket state sits in hashes keyed by the socket and is dropped when it disconnects.
 * The connection counts are corrected from the kernel's TCP state, as Qt's signals may come late.
 */
#include "wwwtestserver.h"

#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

// Builds key and certificate with OpenSSL and hands them to Qt as PEM text through memory BIOs.
void makeSelfSigned(QSslCertificate& certificate, QSslKey& key)
{
    EVP_PKEY* pkey = EVP_RSA_gen(2048);
    X509* x509 = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(x509), 1);
    // Valid from an hour ago until a day from now, so a small clock difference does no harm.
    X509_gmtime_adj(X509_getm_notBefore(x509), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x509), 3600 * 24);
    X509_set_pubkey(x509, pkey);
    X509_NAME* name = X509_get_subject_name(x509);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                               -1, 0);
    // Issuer equal to subject makes it self-signed. The signature covers the fields set above, so
    // signing comes last.
    X509_set_issuer_name(x509, name);
    X509_sign(x509, pkey, EVP_sha256());
    BIO* certBio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(certBio, x509);
    BIO* keyBio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(keyBio, pkey, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long len = BIO_get_mem_data(certBio, &data);
    // BIO_get_mem_data only lends a pointer into the BIO; QByteArray copies the bytes before the
    // BIOs are freed.
    certificate = QSslCertificate(QByteArray(data, len), QSsl::Pem);
    len = BIO_get_mem_data(keyBio, &data);
    key = QSslKey(QByteArray(data, len), QSsl::Rsa, QSsl::Pem);
    BIO_free(certBio);
    BIO_free(keyBio);
    X509_free(x509);
    EVP_PKEY_free(pkey);
}

} // namespace

WwwTestServer::WwwTestServer(bool tls, QObject* parent) : QObject(parent), m_tls(tls)
{
    if (tls) {
        makeSelfSigned(m_certificate, m_key);
        auto* server = new QSslServer(this);
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(m_certificate);
        config.setPrivateKey(m_key);
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(config);
        m_server = server;
    } else {
        m_server = new QTcpServer(this);
    }
    // Emitted once a socket is in the pending queue, which for QSslServer means after the
    // handshake.
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &WwwTestServer::onNewConnection);
    // Port 0 lets the system pick a free one; url() reads it back.
    m_server->listen(QHostAddress::LocalHost, 0);
}

WwwTestServer::~WwwTestServer() = default;

QByteArray WwwTestServer::url(const QByteArray& path) const
{
    return (m_tls ? "https" : "http") + QByteArray("://127.0.0.1:") + QByteArray::number(m_server->serverPort()) +
           path;
}

// The key is a path without query, since respond() cuts the query off before the lookup; "CONNECT"
// is the key for every CONNECT request. Registering a path again replaces its handler.
void WwwTestServer::route(const QByteArray& path, Route handler)
{
    m_routes.insert(path, std::move(handler));
}

// Answers 200 with everything, 206 with a part or 416. For 10 bytes and "bytes=4-20" the last
// index is capped to 9, giving "bytes 4-9/10" and 6 bytes of body.
WwwTestServer::Response WwwTestServer::fileResponse(const Request& request, const QByteArray& data,
                                                    const QByteArray& etag)
{
    Response r;
    r.headers = {{"ETag", etag}, {"Last-Modified", "Wed, 01 Jan 2025 00:00:00 GMT"}, {"Accept-Ranges", "bytes"},
                 {"Content-Type", "application/octet-stream"}};
    const QByteArray ifRange = request.headers.value("if-range");
    // An If-Range that names another etag means the client's part is of other data, so the range
    // is ignored and the whole body goes out.
    const bool rangeValid = ifRange.isEmpty() || ifRange == etag;
    if (request.rangeFirst >= 0 && rangeValid) {
        const qint64 size = data.size();
        // With empty data even a range from 0 ends here.
        if (request.rangeFirst >= size) {
            r.status = 416;
            r.headers.append({"Content-Range", "bytes */" + QByteArray::number(size)});
            return r;
        }
        const qint64 last = request.rangeLast >= 0 ? std::min(request.rangeLast, size - 1) : size - 1;
        r.status = 206;
        r.headers.append({"Content-Range", "bytes " + QByteArray::number(request.rangeFirst) + '-' +
                                               QByteArray::number(last) + '/' + QByteArray::number(size)});
        r.body = data.mid(request.rangeFirst, last - request.rangeFirst + 1);
        return r;
    }
    r.body = data;
    return r;
}

void WwwTestServer::serveFile(const QByteArray& path, const QByteArray& data, qint64 rate, const QByteArray& etag)
{
    route(path, [data, rate, etag](const Request& request) {
        Response r = fileResponse(request, data, etag);
        r.rate = rate;
        return r;
    });
}

void WwwTestServer::serveTracker(const QByteArray& path, const QList<int>* ports)
{
    // Only the pointer is captured, so a test can change the ports between announces; the list
    // must outlive the route.
    route(path, [ports](const Request&) {
        QByteArray peers;
        for (int port : *ports) {
            // Six bytes a peer: four of address, then the port with its high byte first. Port 6881
            // is 0x1ae1 and becomes 1a e1.
            peers += QByteArray::fromHex("7f000001");
            peers += char((port >> 8) & 0xff);
            peers += char(port & 0xff);
        }
        Response r;
        r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/plain")));
        // Bencoded by hand: keys in sorted order, and the peers string prefixed with its byte
        // count, 12 for two ports.
        r.body = "d8:intervali30e5:peers" + QByteArray::number(peers.size()) + ':' + peers + "e";
        return r;
    });
}

namespace {

// The kernel's view: the peer's close is seen even while its request bytes
// wait unread, and so is one that came before this server accepted the socket.
bool wwwPeerClosed(const QTcpSocket* socket)
{
    tcp_info info {};
    socklen_t size = sizeof info;
    if (::getsockopt(int(socket->socketDescriptor()), IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
        return true;
    // After the peer's FIN the state is CLOSE_WAIT, no longer ESTABLISHED.
    return info.tcpi_state != TCP_ESTABLISHED;
}

} // namespace

void WwwTestServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        ++m_accepted;
        uncountClosedPeers();
        // A connection already closed by its peer counts as accepted but not as active; it still
        // gets its handlers, so a request it left behind can be read.
        if (!wwwPeerClosed(socket)) {
            ++m_active;
            m_maxConcurrent = std::max(m_maxConcurrent, m_active);
            m_counted.insert(socket);
        }
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // uncountClosedPeers() may have taken the socket out already; the check keeps m_active
            // from going down twice.
            if (m_counted.remove(socket))
                --m_active;
            m_buffers.remove(socket);
            m_lastRequest.remove(socket);
            // The socket is still emitting this signal, so it can't be deleted on the spot.
            socket->deleteLater();
        });
    }
}

void WwwTestServer::uncountClosedPeers()
{
    // This event loop may take a while to see a close, and a client that
    // closes one connection and opens the next at once would be counted twice.
    for (auto it = m_counted.begin(); it != m_counted.end();) {
        if (wwwPeerClosed(*it)) {
            it = m_counted.erase(it);
            --m_active;
        } else {
            ++it;
        }
    }
}

void WwwTestServer::onReadable(QTcpSocket* socket)
{
    // A request may arrive in pieces, so each call adds to the buffer and parses again from its
    // start until head and body are complete.
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    Request request;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    if (request.path.startsWith("http://")) {
        request.proxied = true;
        // Kept as a direct request's would be: path and query.
        const QUrl target = QUrl::fromEncoded(request.path);
        request.path = target.path(QUrl::FullyEncoded).toLatin1();
        if (target.hasQuery())
            request.path += '?' + target.query(QUrl::FullyEncoded).toLatin1();
    }
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // A missing header reads as 0, so a request without a body goes on at once.
    const qint64 length = request.headers.value("content-length").toLongLong();
    if (buffer.size() < end + 4 + length)
        return;
    request.body = buffer.mid(end + 4, length);
    // Ready for the next request on a kept connection. Whatever followed this body goes too, so a
    // client has to wait for the answer before it sends another.
    buffer.clear();
    const QByteArray range = request.headers.value("range");
    if (range.startsWith("bytes=")) {
        const QByteArray bounds = range.mid(6);
        const int dash = bounds.indexOf('-');
        request.rangeFirst = bounds.left(dash).toLongLong();
        // "bytes=100-" gives 100 and -1, open to the end of the data.
        request.rangeLast = bounds.mid(dash + 1).isEmpty() ? -1 : bounds.mid(dash + 1).toLongLong();
    }
    m_requests.append(request);
    m_lastRequest.insert(socket, request.method + ' ' + request.path + ' ' + QByteArray::number(request.rangeFirst) + "- ("
                                     + request.headers.value("user-agent") + ')');
    uncountClosedPeers();
    // Taken again at each request while the count stands at its peak, so that the list fills in as
    // the open connections send their first requests.
    if (m_active == m_maxConcurrent && m_counted.contains(socket)) {
        m_peakRequests.clear();
        for (QTcpSocket* open : std::as_const(m_counted))
            m_peakRequests.append(m_lastRequest.value(open, "(no request yet)"));
    }
    // Last, because an answer that aborts the socket runs the disconnected handler, which removes
    // the entry `buffer` refers to.
    respond(socket, request);
}

void WwwTestServer::respond(QTcpSocket* socket, const Request& request)
{
    // A CONNECT request names host and port instead of a path, hence the fixed key.
    const QByteArray path = request.method == "CONNECT" ? QByteArray("CONNECT") : request.path.split('?').first();
    Response r;
    if (m_routes.contains(path))
        r = m_routes.value(path)(request);
    else
        r.status = 404;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\n";
    bool hasLength = false;
    for (const auto& h : std::as_const(r.headers)) {
        head += h.first + ": " + h.second + "\r\n";
        // A handler's own length wins, which lets a test announce more than it sends.
        hasLength = hasLength || h.first.toLower() == "content-length" || h.first.toLower() == "transfer-encoding";
    }
    if (!hasLength && r.sendContentLength)
        head += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
    head += m_keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    // Cleared only after the length was taken, so HEAD reports the size GET would have.
    if (request.method == "HEAD")
        r.body.clear();
    // Without a length only the close marks the body's end, so such an answer can't keep its
    // connection.
    if (m_keepAlive && r.rate <= 0 && r.cutAfter < 0 && r.sendContentLength) {
        // One write, as a web server sends a small answer: head and body together.
        socket->write(head + r.body);
        return;
    }
    socket->write(head);
    // Takes precedence over rate and cutAfter, which are not looked at here.
    if (r.holdOpen) {
        socket->write(r.body);
        return;
    }
    sendChunked(socket, r.body, r.rate, r.cutAfter, r.holdLastByte);
}

void WwwTestServer::sendChunked(QTcpSocket* socket, QByteArray body, qint64 rate, qint64 cutAfter,
                                std::shared_ptr<const bool> hold)
{
    if (cutAfter >= 0)
        body.truncate(cutAfter);
    const bool cut = cutAfter >= 0;
    if (rate <= 0) {
        socket->write(body);
        if (cut) {
            // abort() throws away what is still buffered, so the truncated body is pushed out
            // first. disconnectFromHost() below waits for pending writes by itself.
            socket->flush();
            socket->abort();
        } else {
            socket->disconnectFromHost();
        }
        return;
    }
    // A child of the socket, so the ticks end with it.
    auto* timer = new QTimer(socket);
    // Shared, because the lambda's copies are const and the position must last from tick to tick.
    auto offset = std::make_shared<qint64>(0);
    QPointer<QTcpSocket> guard(socket);
    connect(timer, &QTimer::timeout, socket, [=] {
        if (!guard)
            return;
        // Stay ahead of the socket's buffer only by a tick or two.
        if (socket->bytesToWrite() > 2 * rate)
            return;
        // Held back, a 10 byte body at rate 4 goes out as 4, 4 and 1; the last byte follows on the
        // first tick after the flag clears.
        const qint64 end = hold && *hold ? body.size() - 1 : body.size();
        const qint64 count = std::max<qint64>(0, std::min(rate, end - *offset));
        // Nothing to send yet but not done: wait for the next tick. An empty body passes on to the
        // close below.
        if (count == 0 && *offset < body.size())
            return;
        socket->write(body.mid(*offset, count));
        *offset += count;
        if (*offset >= body.size()) {
            timer->stop();
            if (cut) {
                socket->flush();
                socket->abort();
            } else {
                socket->disconnectFromHost();
            }
        }
    });
    timer->start(10);
}
