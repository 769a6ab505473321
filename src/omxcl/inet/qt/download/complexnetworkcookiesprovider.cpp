/*
 * Spreads one cookie query over several providers and chains each one's cookiesForUrl signal to
 * its own, so answers pass through without being merged or counted. Queries from another thread
 * are queued to this object's thread first.
 */
#include "inet/qt/download/complexnetworkcookiesprovider.h"

#include "qtapplogstream.h"

#include <QThread>

ComplexNetworkCookiesProvider::ComplexNetworkCookiesProvider(QObject* parent) : AbstractNetworkCookiesProvider(parent) {}

void ComplexNetworkCookiesProvider::addProvider(const QSharedPointer<AbstractNetworkCookiesProvider>& provider)
{
    if (!provider || provider.data() == this || m_providers.contains(provider))
        return;
    // Made once per member, as a second connection would deliver each of its answers twice.
    connect(provider.data(), &AbstractNetworkCookiesProvider::cookiesForUrl, this,
            &AbstractNetworkCookiesProvider::cookiesForUrl);
    m_providers.append(provider);
}

void ComplexNetworkCookiesProvider::removeProvider(const QSharedPointer<AbstractNetworkCookiesProvider>& provider)
{
    if (!provider || !m_providers.contains(provider))
        return;
    disconnect(provider.data(), &AbstractNetworkCookiesProvider::cookiesForUrl, this,
               &AbstractNetworkCookiesProvider::cookiesForUrl);
    m_providers.removeOne(provider);
}

void ComplexNetworkCookiesProvider::queryForUrl(const QUrl& url)
{
    if (QThread::currentThread() != thread()) {
        // The URL is captured by value, because the lambda runs after the caller has returned.
        QMetaObject::invokeMethod(this, [this, url] { queryForUrl(url); }, Qt::QueuedConnection);
        return;
    }
    if (m_providers.isEmpty()) {
        // Without members nobody would answer, so the error is the reply.
        emit cookiesForUrl(url, {}, {}, genericError(6, OMX_SOURCE));
        return;
    }
    // A copy: a member may add or remove providers while it is asked.
    const auto providers = m_providers;
    for (const auto& p : providers)
        p->queryForUrl(url);
}
