/*
 * Forwards proxy queries to a shared factory, or answers with one default-constructed
 * QNetworkProxy when it holds none.
 */
#include "qt/network/qtnetworksharedproxyfactory.h"

QtNetworkSharedProxyFactory::QtNetworkSharedProxyFactory(QSharedPointer<QNetworkProxyFactory> factory)
    : m_factory(std::move(factory))
{
}

QList<QNetworkProxy> QtNetworkSharedProxyFactory::queryProxy(const QNetworkProxyQuery& query)
{
    return m_factory ? m_factory->queryProxy(query) : QList<QNetworkProxy>{QNetworkProxy()};
}
