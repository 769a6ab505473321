/*
 * Builds the snapshot once in the constructor and answers lookups from it under a read lock.
 */
#include "settingsmgr.h"

#include "settingsprovider.h"

SettingsMgr::SettingsMgr(const QSharedPointer<SettingsProvider>& provider, QObject* parent)
    : QObject(parent), m_provider(provider)
{
    qRegisterMetaType<Settings::Setting>();
    m_values = defaults();
    if (!m_provider)
        return;
    const auto stored = m_provider->load();
    // insert() replaces the default, so a stored value wins even when it is null or empty.
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        m_values.insert(it.key(), it.value());
}

QVariant SettingsMgr::value(Settings::Setting setting) const
{
    QReadLocker locker(&m_lock);
    return m_values.value(setting);
}

QString SettingsMgr::textByName(const QByteArray& name) const
{
    const Settings::Setting setting = Settings::fromName(name);
    // Tested on the resolved setting, so it holds for whichever names fromName() maps to these
    // three.
    if (setting == Settings::HttpProxyPassword || setting == Settings::HttpsProxyPassword ||
        setting == Settings::FtpProxyPassword)
        return QString();
    return value(setting).toString();
}
