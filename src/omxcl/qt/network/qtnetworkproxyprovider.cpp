/*
 * Answers proxy queries by the current mode: directly, from the system or from a custom factory.
 * One mutex guards the mode, the factory and the cached system answers; it is released before
 * signals go out and before another factory or the system is asked. A change of the custom factory
 * or its settings is passed on only in custom mode.
 */
#include "qt/network/qtnetworkproxyprovider.h"

namespace {

constexpr qint64 kSystemAnswerMs = 5000;
// When this many answers are held, the next insert empties the cache first instead of picking one
// to evict.
constexpr int kSystemAnswersKept = 64;

} // namespace

QtNetworkProxyProvider::QtNetworkProxyProvider(QObject* parent) : QtNetworkProxyFactory(parent) {}

int QtNetworkProxyProvider::mode() const
{
    QMutexLocker lock(&m_mutex);
    return m_mode;
}

void QtNetworkProxyProvider::setMode(int mode)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_mode == mode)
            return;
        m_mode = mode;
        // Coming back to the system mode then asks afresh.
        m_systemAnswers.clear();
    }
    emit proxySettingsChanged();
}

QSharedPointer<QtNetworkProxyFactory> QtNetworkProxyProvider::customProxyFactory() const
{
    QMutexLocker lock(&m_mutex);
    return m_custom;
}

void QtNetworkProxyProvider::setCustomProxyFactory(QSharedPointer<QtNetworkProxyFactory> factory)
{
    // Keeps the old factory alive until it is disconnected, and lets it be destroyed outside the
    // lock if this was the last reference.
    QSharedPointer<QtNetworkProxyFactory> old;
    {
        QMutexLocker lock(&m_mutex);
        if (m_custom == factory)
            return;
        old = m_custom;
        m_custom = factory;
    }
    if (old)
        disconnect(old.data(), nullptr, this, nullptr);
    if (factory)
        connect(factory.data(), &QtNetworkProxyFactory::proxySettingsChanged, this,
                &QtNetworkProxyProvider::onCustomProxySettingsChanged);
    // mode() takes the mutex itself, so it must not be called inside the block above.
    if (mode() == CustomProxy)
        emit proxySettingsChanged();
}

void QtNetworkProxyProvider::onCustomProxySettingsChanged()
{
    if (mode() == CustomProxy)
        emit proxySettingsChanged();
}

QList<QNetworkProxy> QtNetworkProxyProvider::queryProxy(const QNetworkProxyQuery& query)
{
    int mode;
    QSharedPointer<QtNetworkProxyFactory> custom;
    {
        // The copied pointer keeps the custom factory alive through the query, even if another
        // thread replaces it meanwhile.
        QMutexLocker lock(&m_mutex);
        mode = m_mode;
        custom = m_custom;
    }
    QList<QNetworkProxy> answer;
    if (mode == SystemProxy)
        answer = systemProxies(query);
    else if (mode == CustomProxy && custom)
        answer = custom->queryProxy(query);
    // Mode 0, custom mode without a factory and an empty answer all end as a direct connection.
    if (answer.isEmpty())
        answer.append(QNetworkProxy(QNetworkProxy::NoProxy));
    return answer;
}

QList<QNetworkProxy> QtNetworkProxyProvider::systemProxies(const QNetworkProxyQuery& query)
{
    const QUrl url = query.url();
    // Appended into one reserved block: asked at every request, the key's
    // parts and their joins were eight blocks a request.
    const QString host = url.host();
    const QString scheme = url.scheme();
    QString key;
    key.reserve(scheme.size() + host.size() + 32);
    key += QString::number(int(query.queryType()));
    key += QLatin1Char(' ');
    key += scheme;
    key += QLatin1String("://");
    key += host;
    key += QLatin1Char(':');
    // A URL without a port takes the query's peer port. The path is left out, so requests to one
    // scheme, host and port share an entry.
    key += QString::number(url.port(query.peerPort()));
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_systemAnswers.constFind(key);
        if (it != m_systemAnswers.cend() && !it->age.hasExpired(kSystemAnswerMs))
            return it->proxies;
    }
    // Asked outside the lock: the system's resolver may take a while.
    SystemAnswer answer{QNetworkProxyFactory::systemProxyForQuery(query), {}};
    // The age counts from the arrival of the answer, so a slow lookup does not shorten its use.
    // Two threads that miss the same key may both ask; the later insert replaces the earlier.
    answer.age.start();
    QMutexLocker lock(&m_mutex);
    if (m_systemAnswers.size() >= kSystemAnswersKept)
        m_systemAnswers.clear();
    m_systemAnswers.insert(key, answer);
    return answer.proxies;
}
