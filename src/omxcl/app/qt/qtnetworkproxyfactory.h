#pragma once

#include <QNetworkProxyFactory>
#include <QObject>

// A Qt proxy factory that also tells when its proxy settings change; the
// proxy query stays to the subclasses.
class QtNetworkProxyFactory : public QObject, public QNetworkProxyFactory
{
    Q_OBJECT
public:
    explicit QtNetworkProxyFactory(QObject* parent = nullptr);
    ~QtNetworkProxyFactory() override;

signals:
    void proxySettingsChanged();
};
