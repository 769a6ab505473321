#pragma once

#include <QHash>
#include <QNetworkCookie>
#include <QSharedPointer>
#include <QUrl>

#include "inet/qt/download/abstractnetworkcookiesprovider.h"
#include "qtsteadyclock.h"

class AbstractJsonRequestsManager;
class QTimer;

// Asks the browser extension, over the JSON channel to the browser host, for
// the cookies of a page ("query_cookies"). Every query is answered exactly
// once; successful answers are kept per page while they are used.
class WebExtensionNetworkCookiesProvider : public AbstractNetworkCookiesProvider
{
    Q_OBJECT
public:
    static constexpr int DefaultQueryTimeoutMs = 150000;
    static constexpr int DefaultCacheLifetimeMs = 420000;

    explicit WebExtensionNetworkCookiesProvider(QSharedPointer<AbstractJsonRequestsManager> jsonRequests,
                                                QObject* parent = nullptr);
    ~WebExtensionNetworkCookiesProvider() override;

    // Scheme, host and path: a port, a query or a fragment share one entry.
    static QUrl cookiesCacheKey(const QUrl& url);
    static QString requestJson(const QUrl& url);

    // For tests: the time limits and the clock of the cache's last use.
    void setQueryTimeoutMs(int ms) { m_queryTimeoutMs = ms; }
    void setCacheLifetimeMs(int ms) { m_cacheLifetimeMs = ms; }
    void setClock(QtSteadyClock::Source clock);

    int pendingQueries() const { return int(m_pending.size()); }
    int cacheSize() const { return int(m_cache.size()); }

public slots:
    void queryForUrl(const QUrl& url) override;

private slots:
    void onReceived(qint64 id, const QString& json, bool isRequest);
    void onSendFailed(qint64 id, const QString& json, bool isRequest);
    void onQueryTimedOut();
    void removeExpiredCacheEntries();

private:
    struct PendingCookiesQuery
    {
        QUrl url;
        QTimer* timer = nullptr;
    };
    struct CookiesCacheEntry
    {
        QList<QNetworkCookie> cookies;
        QString source;
        qint64 lastUse = 0;
    };

    void finishQuery(qint64 id, const QList<QNetworkCookie>& cookies, const QString& source, const QString& error);
    static bool isRefused(const QUrl& url);

    QSharedPointer<AbstractJsonRequestsManager> m_jsonRequests;
    QHash<qint64, PendingCookiesQuery> m_pending;
    QHash<QUrl, CookiesCacheEntry> m_cache;
    QTimer* m_cacheTimer;
    QtSteadyClock::Source m_clock;
    int m_queryTimeoutMs = DefaultQueryTimeoutMs;
    int m_cacheLifetimeMs = DefaultCacheLifetimeMs;
};
