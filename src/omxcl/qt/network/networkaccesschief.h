#pragma once

#include "inet/qt/download/abstractnetworkaccesschief.h"
#include "inet/qt/download/networkappidentity.h"
#include "inet/qt/download/qthostandport.h"

#include <QNetworkCookieJar>

// The one network access of the process: managers handed out per server (at
// most six outstanding uses of one manager for one server), all sharing the
// cookie jar, the proxy configuration and the HTTP cache; the questions of
// every manager come out of the chief's own signals. Lives in the network
// thread and is called only there.
class NetworkAccessChief : public AbstractNetworkAccessChief
{
    Q_OBJECT
public:
    explicit NetworkAccessChief(QObject* parent = nullptr);
    ~NetworkAccessChief() override;

    static constexpr int MaxRequestsPerServer = 6;

    // Host in encoded form and port; without a port 443 for https, 80 for
    // http, 21 for ftp and -1 for other schemes.
    static QtHostAndPort serverFromUrl(const QUrl& url);

    QSharedPointer<QNetworkAccessManager> acquireNetworkAccessManager(const QUrl& url) override;
    void releaseNetworkAccessManager(const QSharedPointer<QNetworkAccessManager>& manager, const QUrl& url) override;
    AbstractNetworkConsumerSettings networkSettings() override;
    void setNetworkSettings(const AbstractNetworkConsumerSettings& settings);
    NetworkUsageSettings networkUsageSettings() override;
    void setNetworkUsageSettings(const NetworkUsageSettings& settings) override;
    QNetworkProxy proxy() override;
    void setProxy(const QNetworkProxy& proxy) override;
    void setProxyFactory(QSharedPointer<QtNetworkProxyFactory> factory) override;
    QSharedPointer<QtNetworkProxyFactory> proxyFactory() override;
    QList<QNetworkProxy> proxies(const QNetworkProxyQuery& query, bool withCredentials) override;
    AbstractNetworkConsumersStats* consumersStats() override;
    QSharedPointer<QAbstractNetworkCache> cache() override;
    void setCache(QSharedPointer<QAbstractNetworkCache> cache) override;
    void setPasswordsKeeper(QSharedPointer<QtAbstractNetworkPasswordsKeeper> keeper) override;
    QSharedPointer<QtAbstractNetworkPasswordsKeeper> passwordsKeeper() override { return m_passwordsKeeper; }

    // Kept unchanged for whoever asks; empty texts until set.
    void setAppIdentity(const NetworkAppIdentity& identity) { m_appIdentity = identity; }
    NetworkAppIdentity appIdentity() const { return m_appIdentity; }

    // Outstanding uses of the managers for a server, oldest manager first.
    QList<int> requestsPerServer(const QUrl& url) const;

private:
    struct NetworkAccessManagerEntry
    {
        QSharedPointer<QNetworkAccessManager> manager;
        QHash<QtHostAndPort, qint32> requestsPerServer;
    };

    NetworkAccessManagerEntry createManager();
    void applyProxyFactory(QNetworkAccessManager* manager) const;

    QSharedPointer<QNetworkCookieJar> m_cookieJar;
    QList<NetworkAccessManagerEntry> m_managers;
    QNetworkProxy m_proxy;
    bool m_explicitProxy = false;
    QSharedPointer<QtNetworkProxyFactory> m_proxyFactory;
    AbstractNetworkConsumersStats* m_consumersStats = nullptr;
    NetworkUsageSettings m_nus;
    AbstractNetworkConsumerSettings m_networkSettings;
    QSharedPointer<QAbstractNetworkCache> m_cache;
    QSharedPointer<QtAbstractNetworkPasswordsKeeper> m_passwordsKeeper;
    NetworkAppIdentity m_appIdentity;
};
