#pragma once

#include "app/qt/qtnetworkproxyfactory.h"

#include <QMutex>

// The manually configured proxies (one per kind: HTTP as HttpCachingProxy,
// HTTPS as HttpProxy, FTP as FtpCachingProxy, SOCKS 5), picked per query by
// its protocol. queryProxy runs in every manager's thread, so the list is
// guarded.
class QtNetworkProxyByProtocol : public QtNetworkProxyFactory
{
    Q_OBJECT
public:
    explicit QtNetworkProxyByProtocol(QObject* parent = nullptr);

    void setProxies(const QList<QNetworkProxy>& proxies);
    QList<QNetworkProxy> proxies() const;

    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query = QNetworkProxyQuery()) override;

private:
    mutable QMutex m_mutex;
    QList<QNetworkProxy> m_proxies;
};
