#include "qt/network/networkproxyauthscopeurl.h"

#include "qt/network/networkproxytourl.h"

QUrl networkProxyAuthScopeUrl(const QNetworkProxy& proxy)
{
    QUrl url = networkProxyToUrl(proxy, false);
    if (proxy.type() == QNetworkProxy::HttpProxy)
        url.setScheme(QStringLiteral("https"));
    return url;
}
