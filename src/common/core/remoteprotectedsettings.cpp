/*
 * Builds two fixed sets of setting names, one of settings a remote peer may not change and one of
 * values it may not be sent. Names come from the helpers and enums that define the settings, so
 * they are not spelled out a second time here.
 */
#include "remoteprotectedsettings.h"

#include "dmcoresettingskeys.h"
#include "appsettings.h"
#include "dmcoresettings.h"
#include "qt/db/qtstoredpasswordsciphers.h"

#include <QMetaEnum>

namespace {
QString appSettingName(AppSettings::Setting setting)
{
    // valueToKey() gives null for a value without a key, which would put an empty name in the set.
    return QString::fromLatin1(QMetaEnum::fromType<AppSettings::Setting>().valueToKey(setting));
}
} // namespace

const QSet<QString>& remoteProtectedSettings()
{
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference.
    static const QSet<QString> names {
        DmCoreSettingsKeys::name(DmCoreSettings::AntivirusUid),
        DmCoreSettingsKeys::name(DmCoreSettings::AntivirusPath),
        DmCoreSettingsKeys::name(DmCoreSettings::AntivirusArgs),
        DmCoreSettingsKeys::name(DmCoreSettings::LaunchExternalAppOnDownloadCompletion),
        DmCoreSettingsKeys::name(DmCoreSettings::LaunchExternalAppOnDownloadCompletion_AppPath),
        DmCoreSettingsKeys::name(DmCoreSettings::LaunchExternalAppOnDownloadCompletion_AppArgsTemplate),
    };
    return names;
}

const QSet<QString>& remoteSecretSettings()
{
    static const QSet<QString> names {
        QtStoredPasswordsCiphers::settingName(QtStoredPasswordsCiphers::networkPasswordsCipherKey),
        QtStoredPasswordsCiphers::settingName(QtStoredPasswordsCiphers::remoteControlConnectionsCipherKey),
        appSettingName(AppSettings::Http_ProxyPwd),
        appSettingName(AppSettings::Https_ProxyPwd),
        appSettingName(AppSettings::Ftp_ProxyPwd),
        appSettingName(AppSettings::Socks5_ProxyPwd),
    };
    return names;
}
