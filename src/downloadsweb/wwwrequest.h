#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QPair>
#include <QString>
#include <QUrl>

// Everything one request of a web download carries; the same for every
// connection of a run except the range.
struct WwwRequest
{
    QUrl url;
    bool post = false;
    QByteArray postData;
    QString referer;
    QList<QNetworkCookie> cookies;
    QString userAgent;
    QList<QPair<QByteArray, QByteArray>> headers;
    QString user;
    QString password;
    // Empty: no proxy; otherwise a libcurl proxy URL ("http://h:p", "socks5h://h:p").
    QString proxyUrl;
    QString proxyUser;
    QString proxyPassword;
    // "sha256//..." of a server key the user accepted; turns CA checks off for it.
    QByteArray pinnedPublicKey;
    // Only where bytes need not match the resource exactly (queries, memory).
    bool compressed = false;
    // Strong ETag or Last-Modified the stored bytes belong to; sent with ranges.
    QByteArray ifRange;
    long connectTimeoutS = 30;
    long noDataTimeoutS = 60;

    // Field by field: a field added later is compared too.
    bool operator==(const WwwRequest&) const = default;
};
