#include "qt/js/qtjsnetworkproxy.h"

#include "qt/network/networkproxytourl.h"

QtJsNetworkProxy::QtJsNetworkProxy(const QNetworkProxy& proxy, bool withCredentials, QObject* parent)
    : QObject(parent), m_proxy(proxy), m_withCredentials(withCredentials)
{
}

QString QtJsNetworkProxy::url() const
{
    const QUrl url = networkProxyToUrl(m_proxy, m_withCredentials);
    return url.isEmpty() ? QString() : QString::fromUtf8(url.toEncoded(QUrl::FullyEncoded));
}
