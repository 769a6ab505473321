#pragma once

#include <QAbstractSocket>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>

class AppRcNetworkProxySettings;
class QtAbstractServer;
class QtNetworkAuthManager;

// Keeps the proxies of registered remote-control sockets and servers current;
// a socket's proxy-authentication questions go to the network auth manager.
class AppRcSslSocketsNetworkProxyManager : public QObject
{
    Q_OBJECT
public:
    AppRcSslSocketsNetworkProxyManager(QSharedPointer<QtNetworkAuthManager> authManager,
                                       QSharedPointer<AppRcNetworkProxySettings> proxySettings,
                                       QObject* parent = nullptr);

    void addSocket(QPointer<QAbstractSocket> socket);
    void addServer(QPointer<QtAbstractServer> server);

private slots:
    void onProxySettingsChanged(bool serverSocket);

private:
    QSharedPointer<QtNetworkAuthManager> m_authManager;
    QSharedPointer<AppRcNetworkProxySettings> m_proxySettings;
    QList<QPointer<QAbstractSocket>> m_sockets;
    QList<QPointer<QtAbstractServer>> m_servers;
};
