/*
 * Works out one proxy for outgoing connections and one for listening servers, and announces a
 * change of either by its own signal. Changes of the factory or the settings lead to
 * onProxySettingsChanged(), which computes both afresh and compares them with the stored ones.
 * Credentials entered by the user take a shorter way: onGotAuth() writes them into the stored
 * proxies. proxy() just returns what is stored.
 */
#include "apprcnetworkproxysettings.h"

#include "app/qt/qtabstractnetworkauthrequestor.h"
#include "app/qt/qtabstractnetworkpasswordskeeper.h"
#include "app/qt/qtappabstractsettingsmanager.h"
#include "app/qt/qtnetworkproxyfactory.h"
#include "appsettings.h"
#include "apprcmasterserveraddress.h"
#include "qt/network/networkproxyauthscopeurl.h"

#include <QNetworkProxyQuery>

namespace {

void dropUnusableProxies(QList<QNetworkProxy>& list)
{
    // Runs backwards so that a removal does not shift entries still to be looked at. An emptied
    // list later means a direct connection.
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        const auto type = list.at(i).type();
        if (type == QNetworkProxy::NoProxy || type == QNetworkProxy::DefaultProxy)
            list.removeAt(i);
    }
}

QNetworkProxy noProxy()
{
    return QNetworkProxy(QNetworkProxy::NoProxy);
}

} // namespace

AppRcNetworkProxySettings::AppRcNetworkProxySettings(const Sources& sources, QObject* parent)
    : QObject(parent), m_sources(sources)
{
    if (m_sources.proxyFactory)
        connect(m_sources.proxyFactory.data(), &QtNetworkProxyFactory::proxySettingsChanged, this,
                &AppRcNetworkProxySettings::onProxySettingsChanged);
    if (const auto settings = m_sources.settings) {
        connect(settings.data(), &QtAppAbstractSettingsManager::settingsResetToDefaults, this,
                &AppRcNetworkProxySettings::onProxySettingsChanged);
        connect(settings.data(), &QtAppAbstractSettingsManager::allValuesChanged, this,
                &AppRcNetworkProxySettings::onProxySettingsChanged);
        // This signal names the changed values, so it is filtered; the two above concern all
        // settings and always recompute.
        connect(settings.data(), &QtAppAbstractSettingsManager::valuesChanged, this,
                [this](const QtStringsPairVector& values) { onSettingsValuesChanged(values); });
    }
    if (m_sources.authRequestor)
        connect(m_sources.authRequestor.data(), &QtAbstractNetworkAuthRequestor::authRequestFinished, this,
                &AppRcNetworkProxySettings::onGotAuth);
    // The members start as DefaultProxy, so this first run replaces them even when the result is
    // NoProxy. Nobody can be connected to the signals yet, so the creator has to read proxy().
    onProxySettingsChanged();
}

QNetworkProxy AppRcNetworkProxySettings::proxy(bool serverSocket) const
{
    return serverSocket ? m_serverProxy : m_clientProxy;
}

QUrl AppRcNetworkProxySettings::credentialsUrl(const QNetworkProxy& proxy)
{
    return networkProxyAuthScopeUrl(proxy);
}

int AppRcNetworkProxySettings::intSetting(int setting) const
{
    // Without settings both "don't use" switches read as off.
    if (!m_sources.settings)
        return 0;
    return m_sources.settings->value(AppSettings::settingName(AppSettings::Setting(setting))).toInt();
}

void AppRcNetworkProxySettings::onSettingsValuesChanged(const QtStringsPairVector& values)
{
    const QString a = AppSettings::settingName(AppSettings::DontUseNetworkProxyForRemoteAccess);
    const QString b =
        AppSettings::settingName(AppSettings::DontUseNetworkProxyForListeningIncomingRemoteAccessConnections);
    for (const auto& [name, value] : values) {
        // One match is enough, as the recomputation covers both proxies.
        if (name == a || name == b) {
            onProxySettingsChanged();
            return;
        }
    }
}

QNetworkProxy AppRcNetworkProxySettings::withCredentials(QNetworkProxy proxy) const
{
    if (!m_sources.passwords)
        return proxy;
    // The lookup uses the same URL that onGotAuth() compares with, so both must go through
    // credentialsUrl(). An empty record leaves the proxy's own user and password in place.
    const QtNetworkAuthRecord record =
        m_sources.passwords->auth(QtNetworkAuthScope(true, credentialsUrl(proxy), QString()), false);
    if (!record.isEmpty()) {
        proxy.setUser(record.user);
        proxy.setPassword(record.password);
    }
    return proxy;
}

void AppRcNetworkProxySettings::onProxySettingsChanged()
{
    QNetworkProxy server = noProxy();
    QNetworkProxy client = noProxy();
    // This switch makes both sides direct, while the one read next affects the listening side
    // only.
    if (!intSetting(AppSettings::DontUseNetworkProxyForRemoteAccess) && m_sources.proxyFactory) {
        const bool serversDirect = intSetting(AppSettings::DontUseNetworkProxyForListeningIncomingRemoteAccessConnections);
        // The form without a host asks for a listening TCP server, port 0 standing for any port.
        // The query after it asks for a connection to the master server, and its answer serves as
        // the proxy for outgoing connections in general.
        QList<QNetworkProxy> servers = m_sources.proxyFactory->queryProxy(QNetworkProxyQuery(quint16(0), QString()));
        QList<QNetworkProxy> clients = m_sources.proxyFactory->queryProxy(
            QNetworkProxyQuery(AppRcMasterServerAddress::host(), AppRcMasterServerAddress::port(), QString()));
        dropUnusableProxies(servers);
        dropUnusableProxies(clients);
        // Where one proxy serves both sides, both use it.
        QList<QNetworkProxy> common;
        // With servers A, B and clients B, C the common list is B, and both sides take B. With
        // nothing in common, each side keeps the first of its own list.
        for (const QNetworkProxy& p : std::as_const(servers))
            if (clients.contains(p))
                common.append(p);
        if (!common.isEmpty()) {
            servers = common;
            clients = common;
        }
        // The switch for listening is applied only now, so the client's choice is narrowed to
        // common proxies even when the servers go direct.
        if (!serversDirect && !servers.isEmpty())
            server = withCredentials(servers.first());
        if (!clients.isEmpty())
            client = withCredentials(clients.first());
    }
    // Equality of QNetworkProxy includes user and password, so new credentials alone count as a
    // change.
    const bool serverChanged = !(server == m_serverProxy);
    const bool clientChanged = !(client == m_clientProxy);
    if (serverChanged)
        m_serverProxy = server;
    if (clientChanged)
        m_clientProxy = client;
    // Both members are stored before the first signal, so a slot that reads either proxy gets the
    // new one.
    if (serverChanged)
        emit proxySettingsChanged(true);
    if (clientChanged)
        emit proxySettingsChanged(false);
}

void AppRcNetworkProxySettings::onGotAuth(QtNetworkAuthScope scope, QtNetworkAuthRecord record, bool remember)
{
    Q_UNUSED(remember)
    if (record.isEmpty() || !scope.proxy)
        return;
    bool serverMarked = false;
    bool clientMarked = false;
    // Pairs of pointers, so that the loop changes the members themselves. A proxy used by both
    // sides matches twice and causes both signals, again after both are updated.
    for (auto [proxy, marked] : {std::pair{&m_serverProxy, &serverMarked}, std::pair{&m_clientProxy, &clientMarked}}) {
        if (credentialsUrl(*proxy) == scope.rootUrl) {
            proxy->setUser(record.user);
            proxy->setPassword(record.password);
            *marked = true;
        }
    }
    if (serverMarked)
        emit proxySettingsChanged(true);
    if (clientMarked)
        emit proxySettingsChanged(false);
}
