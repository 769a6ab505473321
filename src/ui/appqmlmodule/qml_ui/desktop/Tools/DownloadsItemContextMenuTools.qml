import QtQuick
import org.veltrane.vlt 1.0

// What the context menu of one download may do with it.
DownloadsItemTools {
    id: root

    readonly property double fileFlagMediaReadyToPlay: 8
    readonly property bool rcActive: rcClientActive

    // Unfinished: only when exactly one file is taken and it can already play.
    function canBeOpened() {
        if (!item)
            return false;
        if (finished)
            return true;
        // The download's own files: skipped ones have priority 0.
        var taken = null, count = 0;
        for (var k = 0; k < item.filesCount; ++k) {
            var file = item.fileInfo(k);
            if (file && file.priority !== 0) {
                taken = file;
                ++count;
            }
        }
        return count === 1 && DownloadsTools.hasFlag(taken.flags, fileFlagMediaReadyToPlay);
    }
    readonly property bool canBeShownInFolder: App.features ? App.features.hasFeature("OpenFolder") !== false : true
    readonly property bool canOpenDownloadPage: webPageUrl !== ""

    function openDownload() {
        if (item && !rcActive && canBeOpened())
            App.downloads.mgr.openDownload(itemId, -1);
    }
    function showInFolder() {
        if (item && !rcActive && canBeShownInFolder)
            App.downloads.mgr.openDownloadFolder(itemId, -1);
    }
    function copyLink() {
        if (item && App.clipboard)
            App.clipboard.text = resourceUrl;
    }
    function openDownloadPage() {
        // Only a web address: a file URL of a downloaded launcher would run.
        if (canOpenDownloadPage && App.tools && App.tools.isBrowsableUrl(webPageUrl) && App.openDownloadUrl)
            App.openDownloadUrl(webPageUrl);
    }
    function restart() {
        DownloadsTools.restart([itemId]);
    }
    function setPriority(priority) {
        DownloadsTools.setPriority([itemId], priority);
    }
    // The files tab lives in the bottom panel of the current download.
    readonly property bool hasManyFiles: item !== null && item.filesCount > 1
    readonly property bool canChooseFiles: hasManyFiles && typeof appWindow !== "undefined"
                                           && appWindow.shellFile("BottomPanel/FilesTab.qml") !== ""
    function chooseFiles() {
        if (!canChooseFiles)
            return;
        if (App.downloads.model)
            App.downloads.model.currentDownloadId = itemId;
        var s = appWindow.uiSettingsTools.settings;
        s.bottomPanelOpenedUserValue = true;
        s.bottomPanelCurrentTabUserValue = "files";
    }

    // The user's permission to retry an error kind by itself; bumped by the
    // manager's signals so the bindings below are read again.
    readonly property var autoRetryMgr: App.downloads && App.downloads.autoRetryMgr ? App.downloads.autoRetryMgr : null
    property int autoRetryRevision: 0
    readonly property bool setToAutoRetry: autoRetryRevision >= 0 && !!autoRetryMgr && item !== null
                                           && autoRetryMgr.isDownloadSetToAutoRetry(itemId)
    readonly property bool autoRetryAllowedByUser: autoRetryRevision >= 0 && !!autoRetryMgr && downloadError !== null
                                                   && autoRetryMgr.isErrorAutoRetryAllowedByUser(downloadError)
    readonly property bool autoRetryAllowedByCore: !!autoRetryMgr && downloadError !== null
                                                   && autoRetryMgr.isErrorAutoRetryAllowedByCore(downloadError)
    readonly property bool canSetAutoRetry: !!autoRetryMgr && (downloadError !== null || setToAutoRetry)
    function setAutoRetry(allow) {
        if (!autoRetryMgr || downloadError === null || autoRetryAllowedByCore)
            return;
        autoRetryMgr.setErrorAllowAutoRetryByUser(downloadError, allow);
        if (allow && !running)
            App.downloads.mgr.startDownload(itemId, false);
    }
    property Connections autoRetryConnections: Connections {
        target: root.autoRetryMgr
        ignoreUnknownSignals: true
        function onAllowedErrorsChanged() { ++root.autoRetryRevision; }
        function onDownloadsIdsChanged() { ++root.autoRetryRevision; }
    }

    // Without a usable scanner the user is sent to choose one instead.
    function performVirusCheck(ids) {
        if (DownloadsTools.isAntivirusSettingsOk())
            App.downloads.mgr.performVirusCheck(ids);
        else if (typeof appWindow !== "undefined")
            appWindow.openAntivirusSettingsDialog();
    }

    // Through the window's privacy gate: a report leaves only once agreed to.
    function reportProblem() {
        if (typeof appWindow !== "undefined" && downloadError && typeof appWindow.openPrivacyDialog === "function")
            appWindow.openPrivacyDialog(itemId);
    }
}
