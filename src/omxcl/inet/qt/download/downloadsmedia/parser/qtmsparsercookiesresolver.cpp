/*
 * Finds the cookies for a page and emits them through ready. Cookies passed in, or the lack of a
 * provider to ask, give an answer during resolve itself; otherwise the provider's signal, its
 * destruction or the timer ends the wait. m_waiting lets only the first of these deliver.
 */
#include "qtmsparsercookiesresolver.h"

#include "inet/qt/download/abstractnetworkcookiesprovider.h"

#include <QTimer>

QtMsParserCookiesResolver::QtMsParserCookiesResolver(QWeakPointer<AbstractNetworkCookiesProvider> provider,
                                                     QObject* parent, QTimer* timer)
    : QObject(parent), m_provider(std::move(provider)), m_timer(timer ? timer : new QTimer(this))
{
    m_timer->setParent(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &QtMsParserCookiesResolver::onProviderUnavailable);
}

void QtMsParserCookiesResolver::resolve(const QUrl& url, const QList<QNetworkCookie>& cookies, bool queryProvider)
{
    m_url = url;
    m_waiting = true;
    const QSharedPointer<AbstractNetworkCookiesProvider> provider = m_provider.toStrongRef();
    // Connections and timer are in place before the query, so an answer given during queryForUrl
    // is caught too.
    if (cookies.isEmpty() && queryProvider && provider) {
        connect(provider.data(), &AbstractNetworkCookiesProvider::cookiesForUrl, this,
                &QtMsParserCookiesResolver::onCookiesForUrl);
        connect(provider.data(), &QObject::destroyed, this, &QtMsParserCookiesResolver::onProviderUnavailable);
        m_timer->start(kQueryTimeLimitMs);
        provider->queryForUrl(url);
        return;
    }
    deliver(cookies);
}

void QtMsParserCookiesResolver::cancel()
{
    // Ends the wait without emitting ready.
    m_waiting = false;
    m_timer->stop();
    disconnectProvider();
}

void QtMsParserCookiesResolver::onCookiesForUrl(QUrl url, QList<QNetworkCookie> cookies, QString,
                                                AbstractError error)
{
    // The provider answers every caller's queries on one signal.
    if (!m_waiting || url != m_url)
        return;
    // A failed query counts as an answer with no cookies.
    deliver(error.code != 0 ? QList<QNetworkCookie>() : cookies);
}

void QtMsParserCookiesResolver::onProviderUnavailable()
{
    if (m_waiting)
        deliver({});
}

void QtMsParserCookiesResolver::deliver(const QList<QNetworkCookie>& cookies)
{
    // The wait is closed before ready is emitted, so a slot may call resolve again.
    m_waiting = false;
    m_timer->stop();
    disconnectProvider();
    emit ready(m_url, cookies);
}

void QtMsParserCookiesResolver::disconnectProvider()
{
    if (const auto provider = m_provider.toStrongRef())
        disconnect(provider.data(), nullptr, this, nullptr);
}
