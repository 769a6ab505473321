/*
 * Sends both data folders to the one portable folder in portable mode, and otherwise asks the
 * wrapped config.
 */
#include "appcoreconfig.h"

#include "portableversionmanager.h"

AppCoreConfig::AppCoreConfig(QSharedPointer<QtAppConfigBase> config, QSharedPointer<PortableVersionManager> portable)
    : m_config(std::move(config)), m_portable(std::move(portable))
{
}

QDir AppCoreConfig::roamingDataDir() const
{
    if (m_portable && m_portable->isPortable())
        return m_portable->portableDataDir();
    // Without a wrapped config the base class answers. The qualified name matters: a plain call
    // would enter this override again.
    return m_config ? m_config->roamingDataDir() : QtAppConfigBase::roamingDataDir();
}

QDir AppCoreConfig::localDataDir() const
{
    if (m_portable && m_portable->isPortable())
        return m_portable->portableDataDir();
    return m_config ? m_config->localDataDir() : QtAppConfigBase::localDataDir();
}

QDir denoInstallDir(const QtAppConfigBase& config)
{
    return QDir(config.appsDir().filePath(QStringLiteral("Deno")));
}
