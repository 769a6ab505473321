/*
 * Maps a proxy's type to a scheme and adds its host, port and, on request, its credentials.
 */
#include "qt/network/networkproxytourl.h"

QUrl networkProxyToUrl(const QNetworkProxy& proxy, bool withCredentials)
{
    QString scheme;
    switch (proxy.type()) {
    case QNetworkProxy::Socks5Proxy:
        scheme = QStringLiteral("socks5");
        break;
    case QNetworkProxy::HttpProxy:
    // Both HTTP types share a scheme here, so the URL alone cannot tell them apart.
    case QNetworkProxy::HttpCachingProxy:
        scheme = QStringLiteral("http");
        break;
    case QNetworkProxy::FtpCachingProxy:
        scheme = QStringLiteral("ftp");
        break;
    default:
        return QUrl();
    }
    QUrl url;
    url.setScheme(scheme);
    url.setHost(proxy.hostName());
    url.setPort(proxy.port());
    // A password is written only along with a user name.
    if (withCredentials && !proxy.user().isEmpty()) {
        url.setUserName(proxy.user());
        if (!proxy.password().isEmpty())
            url.setPassword(proxy.password());
    }
    return url;
}
