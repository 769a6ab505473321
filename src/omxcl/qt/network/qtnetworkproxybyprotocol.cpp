/*
 * Answers a proxy query from a configured list by matching it against an ordered list of wanted
 * proxy types. setProxies swaps the list and queryProxy works on a copy, both under one mutex.
 */
#include "qt/network/qtnetworkproxybyprotocol.h"

namespace {
QList<QNetworkProxy::ProxyType> wantedTypes(const QNetworkProxyQuery& query)
{
    // Among the proxy types, SOCKS 5 is the one that can listen for incoming connections.
    if (query.queryType() == QNetworkProxyQuery::TcpServer || query.queryType() == QNetworkProxyQuery::SctpServer)
        return {QNetworkProxy::Socks5Proxy};
    const QString tag = query.protocolTag();
    if (tag.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0)
        return {QNetworkProxy::HttpCachingProxy, QNetworkProxy::Socks5Proxy, QNetworkProxy::HttpProxy};
    if (tag.compare(QLatin1String("ftp"), Qt::CaseInsensitive) == 0)
        return {QNetworkProxy::FtpCachingProxy, QNetworkProxy::Socks5Proxy, QNetworkProxy::HttpProxy};
    return {QNetworkProxy::Socks5Proxy, QNetworkProxy::HttpProxy};
}
}

QtNetworkProxyByProtocol::QtNetworkProxyByProtocol(QObject* parent) : QtNetworkProxyFactory(parent) {}

void QtNetworkProxyByProtocol::setProxies(const QList<QNetworkProxy>& proxies)
{
    {
        // The lock ends before the signal, so a slot may call proxies() without a deadlock.
        QMutexLocker lock(&m_mutex);
        if (m_proxies == proxies)
            return;
        m_proxies = proxies;
    }
    emit proxySettingsChanged();
}

QList<QNetworkProxy> QtNetworkProxyByProtocol::proxies() const
{
    QMutexLocker lock(&m_mutex);
    return m_proxies;
}

QList<QNetworkProxy> QtNetworkProxyByProtocol::queryProxy(const QNetworkProxyQuery& query)
{
    const QList<QNetworkProxy::ProxyType> types = wantedTypes(query);
    const QList<QNetworkProxy> configured = proxies();
    QList<QNetworkProxy> answer;
    // The order of types decides, not the configured order: with HttpProxy listed before
    // Socks5Proxy, an "https" query still gets SOCKS 5 first.
    for (QNetworkProxy::ProxyType type : types) {
        for (const QNetworkProxy& proxy : configured) {
            if (proxy.type() == type)
                answer.append(proxy);
        }
    }
    // Qt expects at least one entry.
    if (answer.isEmpty())
        answer.append(QNetworkProxy());
    return answer;
}
