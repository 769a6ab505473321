/*
 * Declares the application's setting keys and gives Qt the meta-data to turn a key into text.
 * settingName reads the enumerator's own spelling, so that spelling is what the settings store,
 * its defaults and the export file use as the key.
 */
#pragma once

#include <QObject>

// The application's setting keys. A key is stored under its enumerator's
// name: never rename or reorder, only append before LastSettingValuePlus1.
namespace AppSettings {
// Gives the namespace a meta-object; without it Q_ENUM_NS and the lookup in settingName would not
// work.
Q_NAMESPACE

enum Setting
{
    NetworkProxyMode,
    Http_ProxyHost,
    Http_ProxyPort,
    Http_ProxyUser,
    Http_ProxyPwd,
    Https_ProxyHost,
    Https_ProxyPort,
    Https_ProxyUser,
    Https_ProxyPwd,
    Ftp_ProxyHost,
    Ftp_ProxyPort,
    Ftp_ProxyUser,
    Ftp_ProxyPwd,
    Socks5_ProxyHost,
    Socks5_ProxyPort,
    Socks5_ProxyUser,
    Socks5_ProxyPwd,
    CheckUpdatesAutomatically,
    InstallUpdatesAutomatically,
    WbInterceptDownloads,
    WbDontInterceptTooSmallDownloads,
    WbDownloadsTooSmallSizeValue,
    WbDontInterceptDownloadsWithUnwantedExtensions,
    WbDownloadsUnwantedExtensionsList,
    WbInterceptDownloadsWithExtensions,
    WbDownloadsExtensionsList,
    WbDontInterceptDownloadsFromUnwantedHosts,
    WbDownloadsUnwantedHostsList,
    WbAbortedInterceptedDownloadForwardToBrowser,
    WbDontInterceptDownloadsIfKeyIsPressed,
    NotifyOfAddedDownloads,
    NotifyOfFinishedDownloads,
    NotifyOfFailedDownloads,
    NotifyOfDownloadsWhenAppInactiveOnly,
    EnableSoundNotifications,
    SilentModeForNewDownloads,
    LocaleName,
    AndroidActivitySystemLocaleName,
    SortBy,
    SortAscendingOrder,
    ShowTotalUploadSpeedInDock,
    IndicateDownloadAndUploadUsingTrayIcon,
    TorrentsFolder,
    ForceSilentDownloadsFromTorrentFolder,
    UpdatePluginsAutomatically,
    ShowSpecialOffers,
    EnableRemoteAccess,
    DontUseNetworkProxyForRemoteAccess,
    DontUseNetworkProxyForListeningIncomingRemoteAccessConnections,
    HideDockIcon,
    PluginsAllowWbCookies,
    // Not a setting but the upper bound that settingName checks. The enumerators count up from 0
    // without gaps, so it equals the number of keys, now 51, and moves by itself when one is added
    // before it.
    LastSettingValuePlus1
};
Q_ENUM_NS(Setting)

enum NetworkProxyModeValue
{
    // The numbers are fixed because the store keeps them as text, as in the default "1" of
    // NetworkProxyMode.
    NoProxy = 0,
    SystemProxy = 1,
    ManualProxy = 2,
};
Q_ENUM_NS(NetworkProxyModeValue)

// The stored name of a setting; empty for a value that is none.
QString settingName(Setting setting);

} // namespace AppSettings
