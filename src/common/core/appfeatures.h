/*
 * Lists the optional parts of the program as one enum and registers it with Qt's meta-object
 * system, which makes the names readable at run time.
 */
#pragma once

#include <QObject>

// Optional features; a component registers the ones it brings.
namespace AppFeatures {
Q_NAMESPACE

enum Feature
{
    Updates,
    Autorun,
    OpenFolder,
    AllowedNetworkTypesList,
    BrowsersIntegration,
    SystemNotifications,
    PreventOsAutoSleep,
    ComputerShutdown,
    FilesQuickLook,
    Telemetry,
    BT,
    YT,
    CreatePortableVersion,
    Battery,
    SelfTest,
    Plugins,
    RemoteControlClient,
    RemoteControlServer,
    BuiltinWebBrowser,
    LocalDownloadManager,
    SubmitBugReport,
    DontInterceptDownloadsIfKeyIsPressed,
    SystemDefaultApps,
    OpenSystemDefaultAppsSetting,
    MarkOfTheWeb,
    ShareFile,
    Donate,
};
// Works only with Q_NAMESPACE above, which gives the namespace its meta-object.
Q_ENUM_NS(Feature)

} // namespace AppFeatures
