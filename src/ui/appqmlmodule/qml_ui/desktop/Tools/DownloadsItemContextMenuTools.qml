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
        var files = App.downloads.filesInfos ? App.downloads.filesInfos.info(itemId) : null;
        if (!files)
            return false;
        var taken = -1, count = 0;
        for (var k = 0; k < files.count; ++k) {
            if (files.file(k).priority !== 0) {
                taken = k;
                ++count;
            }
        }
        return count === 1 && DownloadsTools.hasFlag(files.file(taken).flags, fileFlagMediaReadyToPlay);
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
    // Through the window's privacy gate: a report leaves only once agreed to.
    function reportProblem() {
        if (typeof appWindow !== "undefined" && downloadError && typeof appWindow.openPrivacyDialog === "function")
            appWindow.openPrivacyDialog(itemId);
    }
}
