/*
 * Hands out network access managers from a growing list and counts their uses per server.
 * Acquiring takes the first manager with room for the server or creates one; each acquire needs a
 * matching release with the same server. New managers receive the cookie jar, proxy choice and
 * cache held at that moment, and later proxy changes are pushed to the existing ones. An explicit
 * proxy and a proxy factory replace each other, with m_explicitProxy telling which applies.
 */
#include "qt/network/networkaccesschief.h"

#include "app/qt/qtqobjectstracker.h"
#include "inet/qt/download/abstractnetworkconsumersstats.h"
#include "qt/network/networkaccessmanager.h"
#include "qt/network/networkproxyauthscopeurl.h"
#include "qt/network/qtnetworksharedproxyfactory.h"
#include "qt/network/qtsharedabstractnetworkcache.h"

#include <QThread>

#include "qt/socket/qtthreadawaredeleter.h"

namespace {
// The last holder may let go in another thread; the object goes in its own.
template <class T>
QSharedPointer<T> shareTracked(T* object)
{
    return QtThreadAwareDeleter::share(trackQObject(object));
}
}

NetworkAccessChief::NetworkAccessChief(QObject* parent)
    : AbstractNetworkAccessChief(parent),
      m_cookieJar(shareTracked(new QNetworkCookieJar())),
      m_consumersStats(new AbstractNetworkConsumersStats(this))
{
}

NetworkAccessChief::~NetworkAccessChief()
{
    // Only the chief's references are dropped here: a manager that somebody still holds lives on
    // and keeps the cookie jar through its own pointer.
    m_passwordsKeeper.reset();
    m_cache.reset();
    // Deleting a child takes it off its parent's list, so QObject does not delete it again.
    delete m_consumersStats;
    m_consumersStats = nullptr;
    m_proxyFactory.reset();
    m_managers.clear();
    m_cookieJar.reset();
}

QtHostAndPort NetworkAccessChief::serverFromUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("https") ? 443
                            : scheme == QLatin1String("http") ? 80
                            : scheme == QLatin1String("ftp")  ? 21
                                                              : -1;
    return QtHostAndPort(url.host(QUrl::FullyEncoded), url.port(defaultPort));
}

QSharedPointer<QNetworkAccessManager> NetworkAccessChief::acquireNetworkAccessManager(const QUrl& url)
{
    const QtHostAndPort server = serverFromUrl(url);
    NetworkAccessManagerEntry* taken = nullptr;
    // The search starts with the oldest manager, so freed places are used before a new manager is
    // made. The seventh simultaneous use of one server gets a second manager, while a first use of
    // another server still fits the first.
    for (NetworkAccessManagerEntry& entry : m_managers) {
        if (entry.requestsPerServer.value(server, 0) < MaxRequestsPerServer) {
            taken = &entry;
            break;
        }
    }
    if (!taken) {
        m_managers.append(createManager());
        // Taken from the list after the append, because growing the list may move its entries.
        taken = &m_managers.last();
    }
    ++taken->requestsPerServer[server];
    return taken->manager;
}

// The URL must lead to the same host and port as the one acquired with, or the wrong count is
// lowered. A manager that is not in the list is ignored.
void NetworkAccessChief::releaseNetworkAccessManager(const QSharedPointer<QNetworkAccessManager>& manager,
                                                     const QUrl& url)
{
    for (NetworkAccessManagerEntry& entry : m_managers) {
        if (entry.manager != manager)
            continue;
        const QtHostAndPort server = serverFromUrl(url);
        auto it = entry.requestsPerServer.find(server);
        // A count that reaches zero is erased, so the hash holds only servers in use, and a
        // surplus release cannot go below zero. The manager itself stays in the list for reuse.
        if (it != entry.requestsPerServer.end() && it.value() > 0 && --it.value() == 0)
            entry.requestsPerServer.erase(it);
        return;
    }
}

QList<int> NetworkAccessChief::requestsPerServer(const QUrl& url) const
{
    const QtHostAndPort server = serverFromUrl(url);
    QList<int> counts;
    // A manager without uses of this server adds a 0, so positions match the manager list.
    for (const NetworkAccessManagerEntry& entry : m_managers)
        counts.append(entry.requestsPerServer.value(server, 0));
    return counts;
}

NetworkAccessChief::NetworkAccessManagerEntry NetworkAccessChief::createManager()
{
    NetworkAccessManagerEntry entry;
    auto* manager = new NetworkAccessManager(m_cookieJar);
    entry.manager = shareTracked(manager);
    // The questions are passed on signal to signal; the receiver has to fill in the authenticator
    // before the emission returns.
    connect(manager, &QNetworkAccessManager::authenticationRequired, this,
            &AbstractNetworkAccessChief::authenticationRequired);
    connect(manager, &QNetworkAccessManager::proxyAuthenticationRequired, this,
            &AbstractNetworkAccessChief::proxyAuthenticationRequired);
    connect(manager, &QNetworkAccessManager::sslErrors, this, &AbstractNetworkAccessChief::sslErrors);
    // The explicit proxy wins over the factory; with neither, the manager keeps its default.
    if (m_explicitProxy)
        manager->setProxy(m_proxy);
    else if (m_proxyFactory)
        applyProxyFactory(manager);
    // A QNetworkAccessManager owns the cache it is given, so each gets its own wrapper and the
    // shared cache stays out of its hands.
    if (m_cache)
        manager->setCache(new QtSharedAbstractNetworkCache(m_cache));
    return entry;
}

void NetworkAccessChief::applyProxyFactory(QNetworkAccessManager* manager) const
{
    // The manager also owns its factory, hence one wrapper each; a null pointer removes the
    // factory it had.
    manager->setProxyFactory(m_proxyFactory ? new QtNetworkSharedProxyFactory(m_proxyFactory) : nullptr);
}

AbstractNetworkConsumerSettings NetworkAccessChief::networkSettings()
{
    return m_networkSettings;
}

void NetworkAccessChief::setNetworkSettings(const AbstractNetworkConsumerSettings& settings)
{
    m_networkSettings = settings;
}

NetworkUsageSettings NetworkAccessChief::networkUsageSettings()
{
    return m_nus;
}

void NetworkAccessChief::setNetworkUsageSettings(const NetworkUsageSettings& settings)
{
    // Equal settings are dropped so that nusChanged() means a real change.
    if (m_nus == settings)
        return;
    m_nus = settings;
    emit nusChanged();
}

QNetworkProxy NetworkAccessChief::proxy()
{
    return m_proxy;
}

void NetworkAccessChief::setProxy(const QNetworkProxy& proxy)
{
    if (proxy == m_proxy)
        return;
    m_proxy = proxy;
    m_explicitProxy = true;
    // Others may still hold the old factory; disconnecting keeps its later changes from being
    // announced as the chief's.
    if (m_proxyFactory)
        disconnect(m_proxyFactory.data(), nullptr, this, nullptr);
    m_proxyFactory.reset();
    for (const NetworkAccessManagerEntry& entry : std::as_const(m_managers))
        entry.manager->setProxy(proxy);
    emit proxySettingsChanged();
}

void NetworkAccessChief::setProxyFactory(QSharedPointer<QtNetworkProxyFactory> factory)
{
    if (factory == m_proxyFactory)
        return;
    if (m_proxyFactory)
        disconnect(m_proxyFactory.data(), nullptr, this, nullptr);
    // Stored before the loop below, since applyProxyFactory() reads the member.
    m_proxyFactory = factory;
    if (m_proxyFactory)
        connect(m_proxyFactory.data(), &QtNetworkProxyFactory::proxySettingsChanged, this,
                &AbstractNetworkAccessChief::proxySettingsChanged);
    m_explicitProxy = false;
    for (const NetworkAccessManagerEntry& entry : std::as_const(m_managers))
        applyProxyFactory(entry.manager.data());
    emit proxySettingsChanged();
}

QSharedPointer<QtNetworkProxyFactory> NetworkAccessChief::proxyFactory()
{
    return m_proxyFactory;
}

// Answers from the explicit proxy, else the factory, else a single default QNetworkProxy.
// Credentials are filled into the returned list only, so the stored proxy is unchanged.
QList<QNetworkProxy> NetworkAccessChief::proxies(const QNetworkProxyQuery& query, bool withCredentials)
{
    QList<QNetworkProxy> list;
    if (m_explicitProxy)
        list.append(m_proxy);
    else if (!m_proxyFactory)
        return {QNetworkProxy()};
    else
        list = m_proxyFactory->queryProxy(query);
    if (!withCredentials || !m_passwordsKeeper)
        return list;
    for (QNetworkProxy& proxy : list) {
        // Entries without a host, such as a plain NoProxy, have no credentials to look up.
        if (proxy.hostName().isEmpty())
            continue;
        const QtNetworkAuthScope scope(true, networkProxyAuthScopeUrl(proxy), QString());
        QtNetworkAuthRecord record = m_passwordsKeeper->auth(scope, false);
        // The second lookup runs only when the first finds nothing; if both are empty, the proxy
        // keeps the user and password it came with.
        if (record.isEmpty())
            record = m_passwordsKeeper->auth(scope, true);
        if (!record.isEmpty()) {
            proxy.setUser(record.user);
            proxy.setPassword(record.password);
        }
    }
    return list;
}

AbstractNetworkConsumersStats* NetworkAccessChief::consumersStats()
{
    return m_consumersStats;
}

QSharedPointer<QAbstractNetworkCache> NetworkAccessChief::cache()
{
    return m_cache;
}

void NetworkAccessChief::setCache(QSharedPointer<QAbstractNetworkCache> cache)
{
    m_cache = std::move(cache);
}

void NetworkAccessChief::setPasswordsKeeper(QSharedPointer<QtAbstractNetworkPasswordsKeeper> keeper)
{
    m_passwordsKeeper = std::move(keeper);
}
