#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

class QUrl;

// The head of one HTTP response, or what an FTP-like transfer tells of its resource.
struct WwwResponseHead
{
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    // -1 when not given.
    qint64 contentLength = -1;
    qint64 rangeFirst = -1;
    qint64 rangeLast = -1;
    qint64 rangeTotal = -1;

    void clear() { *this = WwwResponseHead(); }
    // Adds one raw header line; a status line starts a new head.
    void addLine(QByteArrayView line);
    QByteArray header(const QByteArray& name) const;
    bool isSuccess() const { return status >= 200 && status < 300; }
    bool isRedirect() const { return status >= 300 && status < 400 && !header("location").isEmpty(); }
    bool hasContentRange() const { return rangeFirst >= 0; }
    bool isCompressed() const;
    // Size of the whole resource as this head tells it; -1 when unknown.
    qint64 resourceSize() const;
    bool acceptsRanges() const;
    // A strong ETag (weak ones cannot validate byte ranges), else empty.
    QByteArray strongEtag() const;
    // Of "WWW-Authenticate", or of "Proxy-Authenticate" for a proxy.
    QString realm(bool proxy = false) const;
    QStringList lines() const;
};

// "bytes a-b/N", "bytes */N"; false when not of this form.
bool parseContentRange(QByteArrayView value, qint64& first, qint64& last, qint64& total);

// An HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT"); invalid when it is none.
QDateTime wwwHttpDate(QByteArrayView text);
QByteArray wwwHttpDateText(const QDateTime& time);

// FTP, FTPS and SFTP: no HTTP head, files resumed at an offset (REST, a seek), and
// only their size and time to tell a changed file.
bool wwwIsFileTransferScheme(const QUrl& url);
// The same for a request: through an HTTP proxy libcurl asks for an FTP URL as for a
// page, and the proxy answers with HTTP heads and ranges.
bool wwwIsFileTransfer(const QUrl& url, const QString& proxyUrl);
