/*
 * Feeds a proxy provider from the application settings. The constructor installs the by-protocol
 * list as the provider's custom factory, subscribes to the settings manager's signals and applies
 * the settings once. From then on a change leads to applySettings(), which reads the whole proxy
 * group again, rebuilds the list and passes the mode on. The provider object stays the same
 * throughout, so those who hold it need not fetch it again.
 */
#include "appnetworkproxysettingsapply.h"

#include "app/qt/qtappabstractsettingsmanager.h"
#include "app/qt/qtqobjectstracker.h"
#include "appsettings.h"
#include "qt/network/qtnetworkproxybyprotocol.h"
#include "qt/network/qtnetworkproxyprovider.h"

#include <QMetaEnum>
#include <QNetworkProxy>

namespace {

// Ties the settings keys of one proxy to the Qt type it is announced as; applySettings() makes at
// most one QNetworkProxy from each entry.
struct ProxyGroupSettings
{
    AppSettings::Setting host;
    AppSettings::Setting port;
    AppSettings::Setting user;
    AppSettings::Setting password;
    QNetworkProxy::ProxyType type;
};

// The order of the entries: the by-protocol list answers in the order of types, not of entries.
const ProxyGroupSettings proxyGroupsSettings[] = {
    {AppSettings::Http_ProxyHost, AppSettings::Http_ProxyPort, AppSettings::Http_ProxyUser,
     AppSettings::Http_ProxyPwd, QNetworkProxy::HttpCachingProxy},
    {AppSettings::Https_ProxyHost, AppSettings::Https_ProxyPort, AppSettings::Https_ProxyUser,
     AppSettings::Https_ProxyPwd, QNetworkProxy::HttpProxy},
    {AppSettings::Ftp_ProxyHost, AppSettings::Ftp_ProxyPort, AppSettings::Ftp_ProxyUser,
     AppSettings::Ftp_ProxyPwd, QNetworkProxy::FtpCachingProxy},
    {AppSettings::Socks5_ProxyHost, AppSettings::Socks5_ProxyPort, AppSettings::Socks5_ProxyUser,
     AppSettings::Socks5_ProxyPwd, QNetworkProxy::Socks5Proxy},
};

} // namespace

AppNetworkProxySettingsApply::AppNetworkProxySettingsApply(QSharedPointer<QtAppAbstractSettingsManager> settings,
                                                           QObject* parent)
    : QObject(parent),
      m_settings(std::move(settings)),
      m_byProtocol(makeTrackedQObject<QtNetworkProxyByProtocol>()),
      m_provider(makeTrackedQObject<QtNetworkProxyProvider>())
{
    // The list and the provider stay linked for good; later changes only refill the list and set
    // the mode.
    m_provider->setCustomProxyFactory(m_byProtocol);
    if (m_settings) {
        connect(m_settings.data(), &QtAppAbstractSettingsManager::valuesChanged, this,
                &AppNetworkProxySettingsApply::onSettingsValuesChanged);
        // These two signals skip the filter of onSettingsValuesChanged(), as any setting may have
        // changed.
        connect(m_settings.data(), &QtAppAbstractSettingsManager::allValuesChanged, this,
                &AppNetworkProxySettingsApply::applySettings);
        connect(m_settings.data(), &QtAppAbstractSettingsManager::settingsResetToDefaults, this,
                &AppNetworkProxySettingsApply::applySettings);
    }
    // Makes the provider reflect the stored settings before the constructor returns, without
    // waiting for a first change.
    applySettings();
}

AppNetworkProxySettingsApply::~AppNetworkProxySettingsApply() = default;

QSharedPointer<QtNetworkProxyFactory> AppNetworkProxySettingsApply::proxyManager() const
{
    return m_provider;
}

void AppNetworkProxySettingsApply::applySettings()
{
    // Without a settings manager the provider keeps the state it was built with.
    if (!m_settings)
        return;
    const auto read = [this](AppSettings::Setting s) { return m_settings->value(AppSettings::settingName(s)); };
    // Text that is no number reads as 0: no proxy.
    const int mode = read(AppSettings::NetworkProxyMode).toInt(nullptr, 10);
    // Stays empty in modes other than ManualProxy, so setProxies() below also clears what an
    // earlier manual mode left.
    QList<QNetworkProxy> proxies;
    if (mode == AppSettings::ManualProxy) {
        for (const ProxyGroupSettings& group : proxyGroupsSettings) {
            const QString host = read(group.host);
            // A group counts as configured only by its host. With just the Socks5 host filled in,
            // the list holds one Socks5Proxy entry.
            if (host.isEmpty())
                continue;
            // toUShort gives 0 for text that is no number or does not fit.
            const quint16 port = read(group.port).toUShort(nullptr, 10);
            proxies.append(QNetworkProxy(group.type, host, port, read(group.user), read(group.password)));
        }
    }
    // The list goes first, so that a switch to manual mode does not meet the previous proxies.
    m_byProtocol->setProxies(proxies);
    m_provider->setMode(mode);
}

void AppNetworkProxySettingsApply::onSettingsValuesChanged(QtStringsPairVector values, QString source)
{
    Q_UNUSED(source);
    const QMetaEnum settings = QMetaEnum::fromType<AppSettings::Setting>();
    for (const auto& pair : std::as_const(values)) {
        const int setting = settings.keyToValue(pair.first.toLatin1().constData());
        // Relies on the proxy settings lying together in the enum, from NetworkProxyMode to
        // Socks5_ProxyPwd; a proxy setting declared outside that range would not be noticed here.
        // keyToValue() gives -1 for a name that is no enumerator.
        if (setting >= AppSettings::NetworkProxyMode && setting <= AppSettings::Socks5_ProxyPwd) {
            applySettings();
            // One pass reads the whole group, so further proxy keys in the same batch need no
            // second one.
            return;
        }
    }
}
