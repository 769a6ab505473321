/*
 * Sets the current proxy on each socket and server as it is registered, and again when the proxy
 * settings report a change. Sockets and servers sit in separate lists because each kind has its
 * own proxy, chosen by the flag given to proxy(): false for sockets, true for servers. Weak
 * pointers let the owners destroy either at any time.
 */
#include "apprcsslsocketsnetworkproxymanager.h"

#include "apprcnetworkproxysettings.h"
#include "qt/network/qtnetworkauthmanager.h"
#include "qtabstractserver.h"

namespace {
// Goes from the end, so that a removal does not shift entries still to be checked.
template <class T>
void dropDeadEntries(QList<QPointer<T>>& list)
{
    for (qsizetype i = list.size() - 1; i >= 0; --i)
        if (!list.at(i))
            list.removeAt(i);
}
} // namespace

AppRcSslSocketsNetworkProxyManager::AppRcSslSocketsNetworkProxyManager(
    QSharedPointer<QtNetworkAuthManager> authManager, QSharedPointer<AppRcNetworkProxySettings> proxySettings,
    QObject* parent)
    : QObject(parent), m_authManager(std::move(authManager)), m_proxySettings(std::move(proxySettings))
{
    connect(m_proxySettings.data(), &AppRcNetworkProxySettings::proxySettingsChanged, this,
            &AppRcSslSocketsNetworkProxyManager::onProxySettingsChanged);
}

void AppRcSslSocketsNetworkProxyManager::addSocket(QPointer<QAbstractSocket> socket)
{
    dropDeadEntries(m_sockets);
    if (!socket)
        return;
    m_sockets.append(socket);
    // Without an auth manager the socket still gets its proxy, but nothing is connected here to
    // answer a request for credentials.
    if (m_authManager)
        connect(socket.data(), &QAbstractSocket::proxyAuthenticationRequired, m_authManager.data(),
                &QtNetworkAuthManager::onProxyAuthenticationRequired);
    socket->setProxy(m_proxySettings->proxy(false));
}

void AppRcSslSocketsNetworkProxyManager::addServer(QPointer<QtAbstractServer> server)
{
    dropDeadEntries(m_servers);
    if (!server)
        return;
    m_servers.append(server);
    server->setProxy(m_proxySettings->proxy(true));
}

void AppRcSslSocketsNetworkProxyManager::onProxySettingsChanged(bool serverSocket)
{
    // The flag tells which proxy changed, so the other list is left alone. Entries that died since
    // the last registration are skipped here and removed at the next one.
    if (serverSocket) {
        for (const auto& server : std::as_const(m_servers))
            if (server)
                server->setProxy(m_proxySettings->proxy(true));
    } else {
        for (const auto& socket : std::as_const(m_sockets))
            if (socket)
                socket->setProxy(m_proxySettings->proxy(false));
    }
}
