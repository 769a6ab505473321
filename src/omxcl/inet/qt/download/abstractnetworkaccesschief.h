#pragma once

#include "app/qt/qtabstractnetworkpasswordskeeper.h"
#include "app/qt/qtnetworkproxyfactory.h"
#include "inet/qt/download/abstractnetworkconsumersettings.h"
#include "inet/qt/download/networkusagesettings.h"

#include <QAbstractNetworkCache>
#include <QAuthenticator>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QObject>
#include <QSharedPointer>
#include <QSslError>

class AbstractNetworkConsumersStats;

// The engine's network access: managers shared per host and port (at most
// six uses of one manager per host and port), proxies, usage limits, the
// statistics of all consumers, the shared cache and saved proxy credentials.
// Lives in the network thread.
class AbstractNetworkAccessChief : public QObject
{
    Q_OBJECT
public:
    explicit AbstractNetworkAccessChief(QObject* parent = nullptr);
    ~AbstractNetworkAccessChief() override;

    // A URL without a port counts with its scheme's default (https 443, http 80, ftp 21).
    virtual QSharedPointer<QNetworkAccessManager> acquireNetworkAccessManager(const QUrl& url) = 0;
    // Give back one use, with the manager and URL it was acquired for.
    virtual void releaseNetworkAccessManager(const QSharedPointer<QNetworkAccessManager>& manager, const QUrl& url) = 0;
    virtual AbstractNetworkConsumerSettings networkSettings() = 0;
    virtual NetworkUsageSettings networkUsageSettings() = 0;
    // Emits nusChanged() only when a field differs.
    virtual void setNetworkUsageSettings(const NetworkUsageSettings& settings) = 0;
    virtual QNetworkProxy proxy() = 0;
    // A fixed proxy for everything; drops a factory set before.
    virtual void setProxy(const QNetworkProxy& proxy) = 0;
    // Drops a fixed proxy set before.
    virtual void setProxyFactory(QSharedPointer<QtNetworkProxyFactory> factory) = 0;
    virtual QSharedPointer<QtNetworkProxyFactory> proxyFactory() = 0;
    virtual QList<QNetworkProxy> proxies(const QNetworkProxyQuery& query, bool withCredentials) = 0;
    // Owned by the chief.
    virtual AbstractNetworkConsumersStats* consumersStats() = 0;
    virtual QSharedPointer<QAbstractNetworkCache> cache() = 0;
    virtual void setCache(QSharedPointer<QAbstractNetworkCache> cache) = 0;
    virtual void setPasswordsKeeper(QSharedPointer<QtAbstractNetworkPasswordsKeeper> keeper) = 0;
    // The saved logins it sends; null when it has none.
    virtual QSharedPointer<QtAbstractNetworkPasswordsKeeper> passwordsKeeper() { return {}; }

signals:
    // Both questions are answered before the emission returns.
    void authenticationRequired(QNetworkReply* reply, QAuthenticator* authenticator);
    void proxyAuthenticationRequired(QNetworkProxy proxy, QAuthenticator* authenticator);
    void sslErrors(QNetworkReply* reply, QList<QSslError> errors);
    void nusChanged();
    void proxySettingsChanged();
};
