import QtQuick

// The setting numbers the page stores by. Numbers, not the C++ enumerations,
// because those are registered only once the settings facade exists; the
// stored names follow the enumerations' order, which never changes.
QtObject {
    // Engine settings.
    readonly property int defaultDownloadPath: 0
    readonly property int maxDownloadSpeed: 4
    readonly property int maxUploadSpeed: 5
    readonly property int maxConnections: 6
    readonly property int maxDownloads: 8
    readonly property int autoRetryFailedDownloads: 33
    readonly property int enableSchedulerForNewDownloads: 50
    readonly property int scheduleForNewDownloads: 51
    readonly property int detectUnacceptablySlowDownloads: 55
    readonly property int antivirusUid: 27
    readonly property int antivirusPath: 28
    readonly property int antivirusArgs: 29
    readonly property int autoLaunchAntivirusForFinishedDownloads: 30

    // Application settings.
    readonly property int networkProxyMode: 0
    readonly property int httpProxyHost: 1
    readonly property int httpProxyPort: 2
    readonly property int httpProxyUser: 3
    readonly property int httpProxyPwd: 4
    readonly property int checkUpdatesAutomatically: 17
    readonly property int installUpdatesAutomatically: 18
    readonly property int wbInterceptDownloads: 19
    readonly property int wbDontInterceptTooSmallDownloads: 20
    readonly property int wbDownloadsTooSmallSizeValue: 21
    readonly property int wbDontInterceptDownloadsWithUnwantedExtensions: 22
    readonly property int wbDownloadsUnwantedExtensionsList: 23
    readonly property int wbDontInterceptDownloadsIfKeyIsPressed: 29
    readonly property int notifyOfAddedDownloads: 30
    readonly property int notifyOfFinishedDownloads: 31
    readonly property int notifyOfFailedDownloads: 32
    readonly property int notifyWhenAppInactiveOnly: 33
    readonly property int enableSoundNotifications: 34
    readonly property int localeName: 36

    // Proxy modes and traffic modes.
    readonly property int noProxy: 0
    readonly property int systemProxy: 1
    readonly property int manualProxy: 2
    readonly property var trafficModes: [0, 1, 2, 3]

    readonly property string defaultTorrentClient: "APPBTSETDEFTRCLIENT"
    // The scanner the user names by program and arguments.
    readonly property string customAntivirus: ""
}
