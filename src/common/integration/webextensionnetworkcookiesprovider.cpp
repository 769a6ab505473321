/*
 * Answers cookie queries for a URL from a per-page cache, or by sending a JSON request and waiting
 * for its reply. queryForUrl() registers a pending entry under the request's id; a reply, a failed
 * send, a timeout or an early refusal then ends in finishQuery(), which removes the entry and
 * emits cookiesForUrl(). Whatever comes later for that id finds no entry and is dropped. The
 * hashes have no lock, so queryForUrl() moves calls from other threads to the object's own.
 */
#include "webextensionnetworkcookiesprovider.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QTimer>
#include <cmath>

#include "abstractjsonrequestsmanager.h"
#include "qtapplogstream.h"

namespace {
const QString DefaultSource = QStringLiteral("webextension");
const char ErrorCategory[] = "webextension_cookies";
// Beyond this an expiry is no time QDateTime can hold: a session cookie.
constexpr double MaxExpiryMs = 8.64e15;

// false when the reply must be refused as a whole.
bool readCookie(const QJsonValue& value, QNetworkCookie* cookie)
{
    if (!value.isObject())
        return false;
    const QJsonObject o = value.toObject();
    const QJsonValue name = o.value("name");
    const QJsonValue val = o.value("value");
    if (!name.isString() || !val.isString())
        return false;
    cookie->setName(name.toString().toUtf8());
    cookie->setValue(val.toString().toUtf8());
    // A host-only cookie keeps an empty domain, even when the reply names one.
    if (!o.value("hostOnly").toBool(false))
        cookie->setDomain(o.value("domain").toString());
    cookie->setPath(o.value("path").toString());
    cookie->setSecure(o.value("secure").toBool(false));
    cookie->setHttpOnly(o.value("httpOnly").toBool(false));
    const QJsonValue expiry = o.value("expirationDate");
    // A missing "session" counts as true, so a date is used only when the reply says false. It
    // comes in seconds, maybe with a fraction: 1700000000.5 gives 1700000000500 ms. An unusable
    // date leaves a session cookie and does not refuse the reply.
    if (!o.value("session").toBool(true) && expiry.isDouble()) {
        const double ms = std::trunc(expiry.toDouble() * 1000.0);
        // This has to precede the cast: converting a double that qint64 cannot hold is undefined.
        if (std::isfinite(ms) && std::fabs(ms) <= MaxExpiryMs) {
            const QDateTime at = QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC);
            if (at.isValid())
                cookie->setExpirationDate(at);
        }
    }
    return true;
}
} // namespace

WebExtensionNetworkCookiesProvider::WebExtensionNetworkCookiesProvider(
    QSharedPointer<AbstractJsonRequestsManager> jsonRequests, QObject* parent)
    : AbstractNetworkCookiesProvider(parent), m_jsonRequests(std::move(jsonRequests)), m_cacheTimer(new QTimer(this)),
      m_clock(QtSteadyClock::system())
{
    if (m_jsonRequests) {
        connect(m_jsonRequests.data(), &AbstractJsonRequestsManager::received, this,
                &WebExtensionNetworkCookiesProvider::onReceived);
        connect(m_jsonRequests.data(), &AbstractJsonRequestsManager::sendFailed, this,
                &WebExtensionNetworkCookiesProvider::onSendFailed);
    }
    m_cacheTimer->setSingleShot(true);
    // Qt's default coarse timer may be off by 5 %, which is 21 s for a lifetime of 420000 ms.
    m_cacheTimer->setTimerType(Qt::PreciseTimer);
    connect(m_cacheTimer, &QTimer::timeout, this, &WebExtensionNetworkCookiesProvider::removeExpiredCacheEntries);
}

WebExtensionNetworkCookiesProvider::~WebExtensionNetworkCookiesProvider() = default;

void WebExtensionNetworkCookiesProvider::setClock(QtSteadyClock::Source clock)
{
    // Calling an empty std::function would throw, so an empty source selects the system clock.
    m_clock = clock ? std::move(clock) : QtSteadyClock::system();
}

QUrl WebExtensionNetworkCookiesProvider::cookiesCacheKey(const QUrl& url)
{
    QUrl key = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePort | QUrl::RemoveQuery | QUrl::RemoveFragment);
    // A bare host and its root page thus share one entry.
    if (key.path(QUrl::FullyDecoded).isEmpty())
        key.setPath(QStringLiteral("/"));
    return key;
}

QString WebExtensionNetworkCookiesProvider::requestJson(const QUrl& url)
{
    // QJsonObject orders its keys: "type" comes before "url".
    const QJsonObject o{{"type", QStringLiteral("query_cookies")}, {"url", url.toString(QUrl::FullyEncoded)}};
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

bool WebExtensionNetworkCookiesProvider::isRefused(const QUrl& url)
{
    if (!url.isValid() || url.host(QUrl::FullyDecoded).isEmpty())
        return true;
    const QString scheme = url.scheme();
    return scheme != QLatin1String("http") && scheme != QLatin1String("https");
}

void WebExtensionNetworkCookiesProvider::queryForUrl(const QUrl& url)
{
    if (QThread::currentThread() != thread()) {
        // The caller's reference may be gone by the time the queued call runs, hence the copy.
        const QUrl copy = url;
        QMetaObject::invokeMethod(this, [this, copy] { queryForUrl(copy); }, Qt::QueuedConnection);
        return;
    }
    const QUrl key = cookiesCacheKey(url);
    auto hit = m_cache.find(key);
    // The age is checked here too, as the sweep may not have run yet: at 420000 ms an entry is
    // dropped, at 419999 it still serves.
    if (hit != m_cache.end() && m_clock() - hit->lastUse >= m_cacheLifetimeMs) {
        m_cache.erase(hit);
        hit = m_cache.end();
    }
    if (url.isValid() && hit != m_cache.end()) {
        // Each hit renews the entry, so the lifetime counts from the last use, not from the reply.
        hit->lastUse = m_clock();
        emit cookiesForUrl(url, hit->cookies, hit->source, AbstractError());
        return;
    }
    const qint64 id = m_jsonRequests ? m_jsonRequests->nextId() : 0;
    // Registered before the refusal check because finishQuery() answers only ids found in
    // m_pending. Without a manager the id is 0, and that entry is removed again at once.
    m_pending.insert(id, PendingCookiesQuery{url, nullptr});
    if (isRefused(url) || !m_jsonRequests) {
        finishQuery(id, {}, QString(), isRefused(url) ? QStringLiteral("invalid_url") : QStringLiteral("send_failed"));
        return;
    }
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    // The timer must be in the entry before send(), so that a failure reported during that call
    // can stop it.
    m_pending[id].timer = timer;
    connect(timer, &QTimer::timeout, this, &WebExtensionNetworkCookiesProvider::onQueryTimedOut);
    timer->start(m_queryTimeoutMs);
    OMX_LOG_DEFAULT << "[WebExtensionNetworkCookiesProvider]: query " << id;
    m_jsonRequests->send(id, requestJson(url), true, true, 1);
}

void WebExtensionNetworkCookiesProvider::finishQuery(qint64 id, const QList<QNetworkCookie>& cookies,
                                                     const QString& source, const QString& error)
{
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    // Copied and erased before the signal: a slot may call queryForUrl() again, which changes the
    // hash and would invalidate the iterator.
    const PendingCookiesQuery query = it.value();
    m_pending.erase(it);
    if (query.timer) {
        query.timer->stop();
        // A plain delete would be wrong here, since this may run inside the timer's own timeout
        // signal.
        query.timer->deleteLater();
    }
    const QString sourceName = source.isEmpty() ? DefaultSource : source;
    AbstractError err;
    if (error.isEmpty()) {
        // An empty cookie list is a success as well and is cached; errors are not, so the next
        // query asks again.
        m_cache.insert(cookiesCacheKey(query.url), CookiesCacheEntry{cookies, sourceName, m_clock()});
        // A running timer is already due no later than this new entry; restarting it would put off
        // the sweep of older ones.
        if (!m_cacheTimer->isActive())
            m_cacheTimer->start(m_cacheLifetimeMs);
    } else {
        err = AbstractError(1, ErrorCategory, sourceName.toStdString(), error.toStdString());
    }
    OMX_LOG_DEFAULT << "[WebExtensionNetworkCookiesProvider]: query " << id << ": "
                    << (error.isEmpty() ? QStringLiteral("%1 cookies").arg(cookies.size()) : error);
    emit cookiesForUrl(query.url, error.isEmpty() ? cookies : QList<QNetworkCookie>(), sourceName, err);
}

void WebExtensionNetworkCookiesProvider::onReceived(qint64 id, const QString& json, bool isRequest)
{
    // Drops replies that come after their query has timed out, and ids this object never sent.
    if (isRequest || !m_pending.contains(id))
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    const QJsonObject o = doc.object();
    const QJsonValue sourceValue = o.value("source");
    const QString source = sourceValue.isString() ? sourceValue.toString() : QString();
    const QString invalid = QStringLiteral("invalid_response");
    // Text that is no JSON gives a null document, whose object() is empty, so the reads above are
    // harmless and the check fails here.
    if (!doc.isObject() || o.value("type") != QJsonValue(QStringLiteral("query_cookies"))) {
        finishQuery(id, {}, source, invalid);
        return;
    }
    const QJsonValue error = o.value("error");
    // A success must carry "error" too, as an empty string; a reply without it is invalid.
    if (!error.isString()) {
        finishQuery(id, {}, source, invalid);
        return;
    }
    if (!error.toString().isEmpty()) {
        finishQuery(id, {}, source, error.toString());
        return;
    }
    const QJsonValue array = o.value("cookies");
    if (!array.isArray()) {
        finishQuery(id, {}, source, invalid);
        return;
    }
    const QJsonArray items = array.toArray();
    QList<QNetworkCookie> cookies;
    cookies.reserve(items.size());
    for (const QJsonValue& item : items) {
        QNetworkCookie cookie;
        // One bad cookie refuses the whole reply, so receivers never get a partial list and none
        // is cached.
        if (!readCookie(item, &cookie)) {
            finishQuery(id, {}, source, invalid);
            return;
        }
        cookies.append(cookie);
    }
    finishQuery(id, cookies, source, QString());
}

void WebExtensionNetworkCookiesProvider::onSendFailed(qint64 id, const QString&, bool isRequest)
{
    // A failed reply may bear the same number as a pending query and must not end it.
    if (isRequest)
        finishQuery(id, {}, QString(), QStringLiteral("send_failed"));
}

void WebExtensionNetworkCookiesProvider::onQueryTimedOut()
{
    const QObject* timer = sender();
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        if (it->timer && it->timer == timer) {
            finishQuery(it.key(), {}, QString(), QStringLiteral("timed_out"));
            // The loop must stop here, as finishQuery() has erased the element the iterator points
            // to.
            return;
        }
    }
}

// Drops outdated entries and sleeps until the next one is due. With a lifetime of 420000 ms and
// entries last used 420000 and 100000 ms ago, the first goes and the timer restarts with 320000.
// Once the cache is empty the timer rests until finishQuery() stores an entry.
void WebExtensionNetworkCookiesProvider::removeExpiredCacheEntries()
{
    const qint64 now = m_clock();
    qint64 smallest = m_cacheLifetimeMs;
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        const qint64 remaining = m_cacheLifetimeMs - (now - it->lastUse);
        if (remaining <= 0) {
            it = m_cache.erase(it);
            continue;
        }
        smallest = qMin(smallest, remaining);
        ++it;
    }
    if (!m_cache.isEmpty())
        m_cacheTimer->start(int(smallest));
}
