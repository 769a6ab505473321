import QtQuick
import org.veltrane.vlt 1.0

// The update indicator's logic over the whole program's update manager
// (App.updates.wholeApp): the user's actions, and what a changed state leads
// to. Without an update manager in the program nothing happens.
QtObject {
    id: root

    property var updater: App.updates && App.updates.wholeApp ? App.updates.wholeApp : null
    // Places (DialogPlace) of the update panel and of "New version is available".
    property var updateDialogPlace: null
    property var whatsNewDialogPlace: null
    // The indicator shows while showArrows; the panel while showDialog.
    property bool showArrows: false
    property bool showDialog: false

    // As QtUpdate numbers them.
    readonly property int stageCheckUpdates: 0
    readonly property int stageDownloadUpdates: 1
    readonly property int stagePostDownloadCheck: 2
    readonly property int stagePreInstallCheck: 3
    readonly property int stageInstallUpdates: 4
    readonly property int stateReady: 0
    readonly property int stateInProgress: 1
    readonly property int stateFailed: 2
    readonly property int stateFinished: 3
    readonly property int initiatorAutomatic: 1
    // AppSettings.InstallUpdatesAutomatically
    readonly property int installUpdatesAutomaticallyKey: 18

    readonly property bool inProgress: !!updater && updater.state === stateInProgress
    readonly property bool rotating: showArrows && inProgress

    function call(method) {
        if (updater && typeof updater[method] === "function")
            updater[method]();
    }

    function installAutomatically() {
        const app = App.settings ? App.settings.app : null;
        return !!app && App.settings.toBool(app.value(installUpdatesAutomaticallyKey));
    }

    function openDialog() {
        showArrows = true;
        showDialog = true;
        if (updateDialogPlace)
            updateDialogPlace.openWith(d => { d.tools = root; d.openFor(""); });
        if (appWindow.updateDlgOpened)
            appWindow.updateDlgOpened();
    }

    function closeDialog() {
        showDialog = false;
        if (updateDialogPlace)
            updateDialogPlace.close();
    }

    // A click on the indicator.
    function toggleDialog() {
        if (showDialog)
            closeDialog();
        else
            openDialog();
    }

    function check() {
        openDialog();
        call("checkForUpdates");
    }
    function cancel() {
        showArrows = false;
        closeDialog();
        call("reset");
    }
    function ok() {
        showArrows = false;
        closeDialog();
    }
    function relaunch() {
        showArrows = false;
        closeDialog();
        call("performRestart");
    }
    function later() {
        closeDialog();
    }
    function whatsNew() {
        closeDialog();
        if (whatsNewDialogPlace && updater)
            whatsNewDialogPlace.openWith(d => d.openFor(String(updater.version), String(updater.changelog)));
    }
    function downloadUpdates() {
        call("downloadUpdates");
        openDialog();
    }

    // The first rule that matches applies; progress, restartRequired and the
    // initiator still hold the previous refresh's values here.
    function onStateChanged() {
        if (!updater)
            return;
        const finished = updater.state === stateFinished;
        if (updater.initiator === initiatorAutomatic) {
            if (!installAutomatically()) {
                if (finished && updater.updatesAvailable)
                    openDialog();
            } else if (finished && updater.restartRequired) {
                openDialog();
            }
            return;
        }
        if (updater.stage === stageCheckUpdates && finished && updater.updatesAvailable
                && String(updater.changelog).length > 0)
            whatsNew();
        else if (updater.stage === stagePostDownloadCheck && finished)
            call("installUpdates");
        else if (updater.stage === stageInstallUpdates && finished && !(App.quitRequiresConfirmation === true)
                 && updater.restartRequired)
            relaunch();
    }

    readonly property Connections updaterConnections: Connections {
        target: root.updater
        ignoreUnknownSignals: true
        function onStateChanged() { root.onStateChanged(); }
    }

    readonly property Connections windowConnections: Connections {
        target: appWindow
        ignoreUnknownSignals: true
        function onCheckUpdates() { root.check(); }
        function onDoDownloadUpdate() { root.downloadUpdates(); }
    }
}
