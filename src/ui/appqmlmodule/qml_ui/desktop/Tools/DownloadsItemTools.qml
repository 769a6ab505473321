import QtQuick
import org.veltrane.vlt 1.0

// The state of one download as the interface shows it: what its row, its
// panel and its window read.
Item {
    id: root
    visible: false

    property double itemId: -1
    property var item: null
    // A tag helper per download; read only while the download is shown.
    property var tagsHelper: null

    readonly property string emptyString: App.loc.emptyString
    readonly property bool rcClientActive: App.rc && App.rc.client ? App.rc.client.active === true : false

    onItemIdChanged: {
        item = itemId >= 0 && App.downloads && App.downloads.infos ? App.downloads.infos.info(itemId) : null;
        tagsHelper = itemId >= 0 && App.downloads && App.downloads.tagsHelper
                ? App.downloads.tagsHelper.helper(itemId) : null;
        remaining.reset();
        updateState();
    }

    readonly property bool finished: item ? item.finished : false
    readonly property bool running: item ? (item.running || item.buildingFinalDownload) : false
    readonly property bool stopping: item ? item.stopping : false
    readonly property bool autoStartAllowed: item ? item.autoStartAllowed : false
    readonly property bool postFinishedTasksAllowed: autoStartAllowed && !(item && item.disablePostFinishedTasks)
    readonly property var downloadError: item && item.error && item.error.hasError ? item.error : null
    readonly property bool missingFiles: item ? item.missingFiles : false
    readonly property bool missingStorage: item ? item.missingStorage : false
    readonly property bool finalDownload: item ? item.finalDownload : false
    readonly property bool hasPostFinishedTasks: item ? item.hasPostFinishedTasks : false
    readonly property double flags: item ? item.flags : 0
    readonly property string moduleUid: item ? item.moduleUid : ""
    readonly property bool hasDetails: item ? item.details !== undefined && item.details !== null : false
    readonly property bool checkingFiles: item ? item.checkingFiles : false
    readonly property int checkingFilesProgress: item ? item.checkingFilesProgress : -1
    readonly property bool mergingFiles: item ? item.mergingFiles : false
    readonly property int mergingFilesProgress: item ? item.mergingFilesProgress : -1
    readonly property string lockReason: item ? item.lockReason : ""
    readonly property bool loRunning: item ? item.loRunning : false
    readonly property int loProgress: item && item.loRunning ? Math.floor(item.loProgress) : -1
    readonly property var loError: item && item.loError && item.loError.hasError ? item.loError : null
    readonly property bool loAbortable: lockReason === "convertFilesToMp3" || lockReason === "convertFilesToMp4"
    readonly property bool performingLo: lockReason !== ""
    readonly property bool scheduled: item ? item.scheduled : false
    readonly property double size: item ? item.size : -1
    readonly property double selectedSize: item ? item.selectedSize : -1
    readonly property double bytesDownloaded: item ? item.bytesDownloaded : -1
    readonly property double selectedBytesDownloaded: item ? item.selectedBytesDownloaded : -1
    readonly property double bytesUploaded: item ? item.bytesUploaded : -1
    readonly property real ratio: bytesDownloaded > 0 && bytesUploaded >= 0 ? bytesUploaded / bytesDownloaded : 0
    readonly property string ratioText: ratio >= 0.011
            ? JsTools.sizeUtils.formatByLocale(ratio.toPrecision(2)) : "0"
    readonly property double downloadSpeed: item && item.downloadSpeed > 0 ? item.downloadSpeed : -1
    readonly property double uploadSpeed: item && item.uploadSpeed > 0 ? item.uploadSpeed : -1
    readonly property string title: item ? item.title : ""
    readonly property string titleSingleLine: title.replace(/[\r\n]+/g, " ")
    readonly property string webPageUrl: item ? String(item.webPageUrl) : ""
    readonly property string resourceUrl: item ? String(item.resourceUrl) : ""
    readonly property string url: webPageUrl !== "" ? webPageUrl : resourceUrl
    readonly property string host: url !== "" ? (url.match(/^[a-zA-Z][a-zA-Z0-9+.-]*:\/\/([^\/?#:]*)/) || ["", ""])[1] : ""
    readonly property string destinationPath: item ? item.destinationPath : ""
    readonly property int filesCount: item ? item.filesCount : 0
    readonly property string singleFileSuffix: filesCount === 1 && App.tools ? App.tools.fileSuffixPart(title) : ""
    readonly property bool isFolder: filesCount > 1
    readonly property bool hasChildDownloads: item ? item.hasChildDownloads : false
    readonly property bool unknownFileSize: size === -1 || !finalDownload
    readonly property int resumeSupport: item ? item.resumeSupport : 0
    readonly property bool needToShowWebPageUrl: webPageUrl !== ""
    readonly property bool needToShowResourceUrl: resourceUrl !== "" && resourceUrl !== webPageUrl
            && !/^file:/i.test(resourceUrl)

    // The row's state; recomputed by updateState().
    property bool indicatorVisible: false
    property bool indicatorRunning: false
    property bool inProgress: false
    property bool inError: false
    property bool inQueue: false
    property bool inPause: false
    property bool inCheckingFiles: false
    property bool inMergingFiles: false
    property bool inWaitingForMetadata: false
    readonly property bool inUnknownFileSize: indicatorRunning && unknownFileSize && !inWaitingForMetadata
            && !inQueue && !inCheckingFiles && !inMergingFiles && !performingLo

    readonly property var lockOperationTexts: ({
        "moveFiles": "Moving",
        "virusCheck": "Checking for viruses",
        "convertFilesToMp3": "Converting to mp3",
        "convertFilesToMp4": "Converting to mp4",
        "calculateHash": "Calculating hash"
    })
    readonly property string lockOperationText: {
        var t = lockOperationTexts[lockReason];
        if (!t)
            return "";
        var text = qsTranslate("DownloadsItemTools", t) + emptyString;
        return loRunning && loProgress >= 0 ? text + " " + loProgress + "%" : text;
    }

    readonly property int downloadProgress: selectedSize > 0 && selectedBytesDownloaded >= 0
            ? Math.floor(selectedBytesDownloaded / selectedSize * 100) : (selectedSize === 0 ? 100 : -1)
    readonly property int progress: performingLo ? loProgress
            : inCheckingFiles ? checkingFilesProgress
            : inMergingFiles ? mergingFilesProgress : downloadProgress

    readonly property var shownError: missingStorage && App.tools ? App.tools.createUnknownError(qsTr("Disk is missing") + emptyString)
            : missingFiles && App.tools ? App.tools.createUnknownError(qsTr("File is missing") + emptyString)
            : downloadError

    readonly property string buttonType: finished ? "showInFolder"
            : running ? "pause"
            : autoStartAllowed ? "pause"
            : scheduled ? "scheduler" : "start"

    onFinishedChanged: updateState()
    onRunningChanged: updateState()
    onStoppingChanged: updateState()
    onAutoStartAllowedChanged: updateState()
    onDownloadErrorChanged: updateState()
    onMissingFilesChanged: updateState()
    onMissingStorageChanged: updateState()
    onFinalDownloadChanged: updateState()
    onCheckingFilesChanged: updateState()
    onMergingFilesChanged: updateState()
    onScheduledChanged: updateState()
    onLockReasonChanged: updateState()
    onLoRunningChanged: updateState()

    function updateState() {
        var vis = false, run = false, prog = false, err = false, queue = false, pause = false;
        var checking = false, merging = false, waiting = false;
        if (item) {
            if (performingLo) {
                vis = true; run = true;
            } else if (finished) {
                err = downloadError !== null;
            } else if (downloadError) {
                err = true;
            } else if (running) {
                vis = true; run = true; prog = true;
                if (!hasChildDownloads || !(item.downloadSpeed > 0)) {
                    if (checkingFiles)
                        checking = true;
                    else if (mergingFiles)
                        merging = true;
                    else if (!finalDownload)
                        waiting = true;
                }
            } else if (autoStartAllowed) {
                vis = true; queue = true;
            } else {
                vis = true; pause = true;
            }
            if ((missingFiles || missingStorage) && !performingLo) {
                vis = false; run = false; err = true;
            }
        }
        indicatorVisible = vis; indicatorRunning = run; inProgress = prog; inError = err;
        inQueue = queue; inPause = pause; inCheckingFiles = checking; inMergingFiles = merging;
        inWaitingForMetadata = waiting;
    }

    // Remaining time in ms (despite the name, as the rest of the interface reads it).
    property real estimatedTimeSec: -1
    readonly property real eta: running && !finished && progress >= 0 ? estimatedTimeSec : -1
    property alias remainingTimeClock: remaining.clock

    RemainingTimeHysteresis { id: remaining }

    Timer {
        id: etaTimer
        interval: 100
        onTriggered: {
            var speed = App.downloads && App.downloads.speedTracker
                    ? App.downloads.speedTracker.averageDownloadSpeed(root.itemId) : 0;
            root.estimatedTimeSec = remaining.update(root.selectedSize - root.selectedBytesDownloaded, speed);
        }
    }
    onSizeChanged: etaTimer.restart()
    onSelectedSizeChanged: etaTimer.restart()
    onSelectedBytesDownloadedChanged: etaTimer.restart()
    onDownloadSpeedChanged: etaTimer.restart()

    // Tags of the row: the custom ones, the first three shown.
    readonly property var tags: {
        if (!tagsHelper || !App.downloads.tags)
            return [];
        var result = [];
        var ids = tagsHelper.tags;
        for (var i = 0; i < ids.length; ++i) {
            var t = App.downloads.tags.tag(ids[i]);
            if (t && !t.readOnly)
                result.push(t);
        }
        return result;
    }
    readonly property var topTags: tags.slice(0, 3)
    readonly property bool moreTags: tags.filter(function(t) { return t.id > 0; }).length > topTags.length

    function stopDownload() {
        if (!item)
            return;
        if (scheduled && App.downloads.scheduler)
            App.downloads.scheduler.removeSchedule(itemId);
        if (resumeSupport === 2 /* no resume support */ && typeof appWindow !== "undefined")
            appWindow.stopDownload([itemId]);
        else
            App.downloads.mgr.stopDownload(itemId, false);
    }

    function doAction() {
        if (!item)
            return;
        switch (buttonType) {
        case "showInFolder":
            if (!rcClientActive)
                App.downloads.mgr.openDownloadFolder(itemId, -1);
            break;
        case "restart":
            if (DownloadsTools.canBeRestarted(itemId)) {
                App.downloads.mgr.restartDownload(itemId);
                if (typeof appWindow !== "undefined")
                    appWindow.startDownload();
            }
            break;
        case "start":
            App.downloads.mgr.startDownload(itemId, true);
            if (typeof appWindow !== "undefined")
                appWindow.startDownload();
            break;
        case "pause":
            stopDownload();
            break;
        case "scheduler":
            if (typeof appWindow !== "undefined")
                appWindow.openScheduler(itemId);
            break;
        }
    }

    function abortLo() {
        if (loAbortable)
            App.downloads.mgr.abortConvertFiles([itemId]);
    }
}
