/*
 * Answers the feature interface with objects built on the session bus and the sandbox's
 * environment, each create call making a new object that the caller owns.
 */
#include "linuxuniversalappfeatureslib.h"

#include "linuxtoastsnotificationsmanager.h"
#include "linuxuwpappinfo.h"

#include <QDBusConnection>

bool LinuxUniversalAppFeaturesLib::initialize(bool alreadyInitialized)
{
    m_alreadyInitialized = alreadyInitialized;
    if (alreadyInitialized)
        return true;
    // Reached only for initialize(false); sessionBus() connects on first use, so this may also
    // open the connection.
    return QDBusConnection::sessionBus().isConnected();
}

bool LinuxUniversalAppFeaturesLib::uninitialize()
{
    return true;
}

std::unique_ptr<BaseUiNotificationsManager>
LinuxUniversalAppFeaturesLib::createToastsNotificationsManager(const std::wstring& appId)
{
    return std::make_unique<LinuxToastsNotificationsManager>(QDBusConnection::sessionBus(),
                                                             QString::fromStdWString(appId));
}

std::unique_ptr<AbstractUwpAppInfo> LinuxUniversalAppFeaturesLib::createUwpAppInfo()
{
    return std::make_unique<LinuxUwpAppInfo>();
}
