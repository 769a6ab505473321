#include "qt/network/qtnetworkproxyprovider.h"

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
        QMutexLocker lock(&m_mutex);
        mode = m_mode;
        custom = m_custom;
    }
    QList<QNetworkProxy> answer;
    if (mode == SystemProxy)
        answer = QNetworkProxyFactory::systemProxyForQuery(query);
    else if (mode == CustomProxy && custom)
        answer = custom->queryProxy(query);
    if (answer.isEmpty())
        answer.append(QNetworkProxy(QNetworkProxy::NoProxy));
    return answer;
}
