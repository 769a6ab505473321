#pragma once

#include <QNetworkProxyFactory>
#include <QSharedPointer>

// A network access manager deletes the factory it is given; each one gets
// this wrapper instead, which forwards to the one shared factory.
class QtNetworkSharedProxyFactory : public QNetworkProxyFactory
{
public:
    explicit QtNetworkSharedProxyFactory(QSharedPointer<QNetworkProxyFactory> factory);

    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query = QNetworkProxyQuery()) override;

private:
    QSharedPointer<QNetworkProxyFactory> m_factory;
};
