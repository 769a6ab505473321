import QtQuick
import org.veltrane.vlt
import "../Tools"

// The application's events that open dialogs of the window. A dialog whose
// file the program does not have yet leaves its event unanswered.
Item {
    id: root
    visible: false
    readonly property var downloads: App.downloads ? App.downloads : null
    readonly property int openedCount: [shutdownDlg, remoteResourceChangedDlg, fileExistsDlg, reportSentDlg, expiredDlg,
                                        convertFilesExistDlg, convertFailedDlg, connectToRemoteDlg, schedulerDlg,
                                        stopDownloadDlg, privacyDlg, removeTagDlg, securityNoticeDlg, selfTestDlg,
                                        deleteFailedDlg, extraneousFilesDlg, readyToPlayDlg]
                                       .filter(d => d.opened).length

    // The window's merge question: skipping it shows the download that was already there.
    property var mergeDialog: null
    // The toolbar's update arrows follow it.
    readonly property alias updateTools: updateTools

    // Conversion tasks whose destination files exist, asked about one after the other.
    property var convertQueue: []

    DialogPlace { id: shutdownDlg; dialogSource: appWindow.shellFile("Dialogs/ShutdownDialog.qml") }
    DialogPlace { id: remoteResourceChangedDlg; dialogSource: appWindow.shellFile("Dialogs/RemoteResourceChangedDialog.qml") }
    DialogPlace { id: fileExistsDlg; dialogSource: appWindow.shellFile("Dialogs/FilesExistsDialog.qml") }
    DialogPlace { id: reportSentDlg; dialogSource: appWindow.shellFile("Dialogs/ReportSentDialog.qml") }
    DialogPlace {
        id: expiredDlg
        dialogSource: appWindow.shellFile("Dialogs/DownloadExpiredDialog.qml")
        onLoaded: if (item.closed) item.closed.connect(() => root.expiredDialogClosed())
    }
    DialogPlace {
        id: convertFilesExistDlg
        dialogSource: appWindow.shellFile("Dialogs/ConvertDestinationFilesExistsDialog.qml")
        onLoaded: if (item.closed) item.closed.connect(() => root.showNextConvertRequest())
    }
    DialogPlace { id: convertFailedDlg; dialogSource: appWindow.shellFile("Dialogs/ConvertFilesFailedDialog.qml") }
    DialogPlace { id: connectToRemoteDlg; dialogSource: appWindow.shellFile("Dialogs/ConnectToRemoteAppDialog.qml") }
    DialogPlace { id: schedulerDlg; dialogSource: appWindow.shellFile("Dialogs/SchedulerDialog.qml") }
    DialogPlace { id: stopDownloadDlg; dialogSource: appWindow.shellFile("Dialogs/StopDownloadDialog.qml") }
    DialogPlace { id: privacyDlg; dialogSource: appWindow.shellFile("Dialogs/PrivacyDialog.qml") }
    DialogPlace { id: removeTagDlg; dialogSource: appWindow.shellFile("Dialogs/RemoveTagDialog.qml") }
    DialogPlace { id: securityNoticeDlg; dialogSource: appWindow.shellFile("Dialogs/SecurityNoticeDialog.qml") }
    DialogPlace { id: selfTestDlg; dialogSource: appWindow.shellFile("Dialogs/SelfTestDialog.qml") }
    DialogPlace { id: deleteFailedDlg; dialogSource: appWindow.shellFile("Dialogs/DeleteDownloadsFailedDialog.qml") }
    DialogPlace { id: extraneousFilesDlg; dialogSource: appWindow.shellFile("Dialogs/ConfirmDeleteExtraneousFilesDialog.qml") }
    DialogPlace { id: readyToPlayDlg; dialogSource: appWindow.shellFile("Dialogs/MediaFileReadyToPlayDialog.qml") }
    MediaFileReadyToPlayTools { id: readyToPlayTools; dialogPlace: readyToPlayDlg }
    DialogPlace { id: whatsNewDlg; dialogSource: appWindow.shellFile("Dialogs/WhatsNewDialog.qml") }
    DialogPlace { id: updateDlg; dialogSource: appWindow.shellFile("Dialogs/UpdateDialog.qml") }
    UpdateTools { id: updateTools; updateDialogPlace: updateDlg; whatsNewDialogPlace: whatsNewDlg }

    function expiredDialogClosed() {
        const id = expiredDlg.item ? expiredDlg.item.downloadId : -1;
        if (id >= 0 && downloads && downloads.expiredDownloads)
            downloads.expiredDownloads.onExpiredDownloadNotificationFinished(id);
        showNextExpired();
    }

    // One at a time, in the notifier's order.
    function showNextExpired() {
        const notifier = downloads ? downloads.expiredDownloads : null;
        if (!notifier || expiredDlg.opened || !notifier.hasNewExpiredDownloads)
            return;
        const id = notifier.nextNewExpiredDownloadId();
        if (id >= 0)
            expiredDlg.openWith(d => d.openFor(id));
    }

    function enqueueConvertRequest(taskId, files) {
        convertQueue = convertQueue.concat([{"taskId": taskId, "files": files}]);
        if (!convertFilesExistDlg.opened)
            showNextConvertRequest();
    }

    function showNextConvertRequest() {
        if (convertQueue.length === 0 || convertFilesExistDlg.opened)
            return;
        const head = convertQueue[0];
        if (convertFilesExistDlg.openWith(d => d.openFor(head.taskId, head.files)))
            convertQueue = convertQueue.slice(1);
    }

    function convertTaskFinished(taskId, failedFiles) {
        convertQueue = convertQueue.filter(r => r.taskId !== taskId);
        if (convertFilesExistDlg.item && convertFilesExistDlg.opened && convertFilesExistDlg.item.taskId === taskId)
            convertFilesExistDlg.close();
        if (failedFiles && failedFiles.length > 0) {
            if (convertFailedDlg.opened && convertFailedDlg.item.appendFiles)
                convertFailedDlg.item.appendFiles(failedFiles);
            else
                convertFailedDlg.openWith(d => d.openFor(failedFiles));
        }
    }

    // The engine settings' names are registered with the settings facade, so
    // they are looked up only once it exists.
    function autoRestartOnRemoteChange() {
        const dmcore = App.settings ? App.settings.dmcore : null;
        if (!dmcore)
            return false;
        const key = Qt.createQmlObject("import QtQml; import org.veltrane.vlt.dmcoresettings; QtObject { "
                                       + "readonly property int v: DmCoreSettings.AutoRestartFinishedDownloadIfRemoteResourceChanged }",
                                       root, "dmcoreSettingKey");
        const value = dmcore.value(key.v);
        key.destroy();
        return App.settings.toBool(value);
    }

    function openFileExists(downloadId, fileIndex, files) {
        if (fileExistsDlg.openWith(d => d.openFor(downloadId, fileIndex, files)))
            appWindow.showWindow(true);
    }

    // Problem reports go out only once the user agreed to them.
    function openPrivacyFor(failedId) {
        if (uiSettingsTools.settings.reportProblemAccept) {
            if (downloads && downloads.errorsReportsMgr)
                downloads.errorsReportsMgr.reportError(failedId);
            appWindow.reportError(failedId);
        } else if (!privacyDlg.opened) {
            privacyDlg.openWith(d => d.openFor(failedId));
        }
    }

    // A download hidden by the list's filters is shown by clearing them first.
    function makeDownloadCurrent(downloadId) {
        const model = downloads ? downloads.model : null;
        if (!model || downloadId < 0 || !downloads.infos || !downloads.infos.info(downloadId))
            return;
        if (model.indexById(downloadId) === -1)
            appWindow.resetFilters();
        const page = appWindow.stackView.currentItem;
        const selection = page && page.selectedDownloadsTools ? page.selectedDownloadsTools : null;
        if (selection) {
            selection.clearSelection();
            selection.currentDownloadId = downloadId;
        } else {
            model.currentDownloadId = downloadId;
        }
    }

    function openSchedulerFor(downloadIds) {
        schedulerDlg.openWith(d => d.openFor(downloadIds));
    }

    function removeTag(tagId) {
        removeTagDlg.openWith(d => d.openFor(tagId));
    }

    function onReadyOnce() {
        const exists = downloads ? downloads.filesExistsActionsMgr : null;
        const pending = exists && typeof exists.pendingRequest === "function" ? exists.pendingRequest() : null;
        if (pending)
            openFileExists(pending.downloadId, pending.fileIndex, pending.files);
        if (App.app_securityNoticeRequired())
            securityNoticeDlg.openWith(null);
        if (App.isSelfTestMode)
            selfTestDlg.openWith(d => {
                d.width = appWindow.width - 200 * appWindow.zoom;
                d.height = appWindow.height - 200 * appWindow.zoom;
                d.open();
            });
        showNextExpired();
    }

    Connections {
        target: root.mergeDialog ? root.mergeDialog.item : null
        ignoreUnknownSignals: true
        function onMakeCurrentRequested(downloadId) { root.makeDownloadCurrent(downloadId); }
    }

    Connections {
        target: App.powerManagement ? App.powerManagement : null
        ignoreUnknownSignals: true
        function onShutdownConfirmationRequired() { shutdownDlg.openWith(null); }
    }

    Connections {
        target: root.downloads ? root.downloads.tracker : null
        ignoreUnknownSignals: true
        function onRemoteResourceChanged(id) {
            if (!root.autoRestartOnRemoteChange())
                remoteResourceChangedDlg.openWith(d => d.openFor(id));
        }
    }

    Connections {
        target: root.downloads ? root.downloads.filesExistsActionsMgr : null
        ignoreUnknownSignals: true
        function onActionRequired(downloadId, fileIndex, files) { root.openFileExists(downloadId, fileIndex, files); }
        function onActionApplied(downloadId, fileIndex) {
            const d = fileExistsDlg.item;
            if (d && fileExistsDlg.opened && d.downloadId === downloadId && d.fileIndex === fileIndex)
                fileExistsDlg.close();
        }
    }

    Connections {
        target: root.downloads ? root.downloads.errorsReportsMgr : null
        ignoreUnknownSignals: true
        function onReportFinished(downloadId, error) {
            const text = error ? error.displayTextLong : "";
            reportSentDlg.openWith(d => d.openFor(text));
        }
    }

    Connections {
        target: root.downloads ? root.downloads.expiredDownloads : null
        ignoreUnknownSignals: true
        function onHasNewExpiredDownloadsChanged() { root.showNextExpired(); }
        function onNotExpiredAnymore(id) {
            if (expiredDlg.item && expiredDlg.opened && expiredDlg.item.downloadId === id)
                expiredDlg.close();
        }
    }

    Connections {
        target: root.downloads ? root.downloads.mgr : null
        ignoreUnknownSignals: true
        function onConvertDestinationFilesExists(taskId, files) { root.enqueueConvertRequest(taskId, files); }
        function onConvertTaskFinished(taskId, failedFiles) { root.convertTaskFinished(taskId, failedFiles); }
    }

    // A removal task of downloads' files waits for the user's answer.
    Connections {
        target: App.filesOps ? App.filesOps : null
        ignoreUnknownSignals: true
        function onGotErrorRemovingFile(taskId, path) { deleteFailedDlg.openWith(d => d.openFor(taskId, path)); }
        function onExtraneousFilesDetected(taskId, path) { extraneousFilesDlg.openWith(d => d.openFor(taskId, path)); }
    }

    Connections {
        target: App.commands ? App.commands : null
        ignoreUnknownSignals: true
        function onShowConnectToRemoteAppUi(remoteId) {
            connectToRemoteDlg.openWith(d => {
                d.remoteId = remoteId;
                if (!d.opened)
                    d.open();
            });
            appWindow.showWindow(true);
        }
    }

    Connections {
        target: appWindow
        function onOpenScheduler(downloadId) { root.openSchedulerFor([downloadId]); }
        function onStopDownload(downloadIds) {
            appWindow.raise();
            stopDownloadDlg.openWith(d => d.openFor(downloadIds));
        }
    }
}
