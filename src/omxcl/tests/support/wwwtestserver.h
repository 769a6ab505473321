#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QSslCertificate>
#include <QSslKey>
#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

// A small HTTP/1.1 responder on a random loopback port, optionally over TLS
// with a certificate made at start. Routes answer from a parsed request.
class WwwTestServer : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers;  // lower-case names
        QByteArray body;
        // The request line named an absolute URL: it came through a proxy.
        bool proxied = false;
        // Of "Range: bytes=a-b"; -1 when absent.
        qint64 rangeFirst = -1;
        qint64 rangeLast = -1;
    };
    struct Response
    {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // Bytes of the body sent before the connection is cut; -1 sends all.
        qint64 cutAfter = -1;
        // Bytes per 10 ms tick; 0 sends at once.
        qint64 rate = 0;
        // False: no Content-Length, the body ends with the connection.
        bool sendContentLength = true;
        // After the body the connection stays open: with a longer Content-Length
        // header the transfer stalls there.
        bool holdOpen = false;
        // With a rate: while set, the body's last byte waits (a reply that
        // must end after something the test waits for).
        std::shared_ptr<const bool> holdLastByte;
    };
    using Route = std::function<Response(const Request&)>;

    explicit WwwTestServer(bool tls = false, QObject* parent = nullptr);
    ~WwwTestServer() override;

    QByteArray url(const QByteArray& path) const;
    void route(const QByteArray& path, Route handler);
    // Serves `data` with ETag, Last-Modified and ranges (If-Range honoured).
    void serveFile(const QByteArray& path, const QByteArray& data, qint64 rate = 0,
                   const QByteArray& etag = "\"v1\"");
    static Response fileResponse(const Request& request, const QByteArray& data, const QByteArray& etag);
    // A BitTorrent tracker at `path` that names the loopback peers of `ports`
    // (read at each announce) in the compact form.
    void serveTracker(const QByteArray& path, const QList<int>* ports);

    // Answers keep their connection open for the next request (default: closed).
    void setKeepAlive(bool keepAlive) { m_keepAlive = keepAlive; }

    QList<Request> requests() const { return m_requests; }
    // Of connections the clients held open: one whose peer closed its end is
    // not counted from the next accept on, seen by this server or not.
    int maxConcurrent() const { return m_maxConcurrent; }
    int activeConnections() const { return m_active; }
    // Every connection accepted so far.
    int acceptedConnections() const { return m_accepted; }
    // The last requests of the connections open when the most were, as "GET /path first- (user agent)".
    QList<QByteArray> peakRequests() const { return m_peakRequests; }
    QSslCertificate certificate() const { return m_certificate; }

private:
    void onNewConnection();
    void uncountClosedPeers();
    void onReadable(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const Request& request);
    void sendChunked(QTcpSocket* socket, QByteArray body, qint64 rate, qint64 cutAfter,
                     std::shared_ptr<const bool> hold = {});

    QTcpServer* m_server = nullptr;
    bool m_tls;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QHash<QByteArray, Route> m_routes;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QSet<QTcpSocket*> m_counted;
    QHash<QTcpSocket*, QByteArray> m_lastRequest;
    QList<QByteArray> m_peakRequests;
    QList<Request> m_requests;
    int m_active = 0;
    int m_accepted = 0;
    bool m_keepAlive = false;
    int m_maxConcurrent = 0;
};
