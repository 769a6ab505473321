#include "qt/js/qtjsnetworkproxymanager.h"

#include "app/qt/qtqobjectstracker.h"
#include "inet/qt/download/abstractnetworkaccesschief.h"
#include "qt/js/qtjsnetworkproxy.h"

#include <QNetworkProxyQuery>
#include <QThread>

QList<QNetworkProxy> qtJsChiefProxies(AbstractNetworkAccessChief& chief, const QNetworkProxyQuery& query,
                                      bool withCredentials)
{
    if (chief.thread() == QThread::currentThread())
        return chief.proxies(query, withCredentials);
    QList<QNetworkProxy> proxies;
    QMetaObject::invokeMethod(
        &chief, [&] { proxies = chief.proxies(query, withCredentials); }, Qt::BlockingQueuedConnection);
    return proxies;
}

QtJsNetworkProxyManager::QtJsNetworkProxyManager(QSharedPointer<AbstractNetworkAccessChief> chief, bool withCredentials,
                                                 QObject* parent)
    : QObject(parent), m_chief(std::move(chief)), m_withCredentials(withCredentials)
{
}

QObject* QtJsNetworkProxyManager::proxyForUrl(const QString& url) const
{
    if (!m_chief)
        return nullptr;
    const QNetworkProxyQuery query(QUrl(url, QUrl::TolerantMode), QNetworkProxyQuery::UrlRequest);
    const QList<QNetworkProxy> proxies = qtJsChiefProxies(*m_chief, query, m_withCredentials);
    if (proxies.isEmpty())
        return nullptr;
    return trackQObject(new QtJsNetworkProxy(proxies.first(), m_withCredentials));
}
