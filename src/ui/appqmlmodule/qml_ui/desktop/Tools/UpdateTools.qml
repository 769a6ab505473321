import QtQuick
import org.veltrane.vlt 1.0

// The update flow of the whole program over its updater: which dialog an
// operation that ended opens, and what follows a check the user started.
// Without an updater in the program nothing happens.
// The updater: `state`, `stage`, `initiator`, `updatesAvailable`, `changeLog`,
// `newVersion`, `restartRequired`, `installAutomatically`, and
// `checkForUpdates(initiator)`, `downloadUpdates()`, `installUpdates()`,
// `reset()`, `performRestart()`.
QtObject {
    id: root

    property var updater: App.updates && App.updates.wholeApp ? App.updates.wholeApp : null
    // Places (DialogPlace) of the update progress dialog and of "New version is available".
    property var updateDialogPlace: null
    property var whatsNewDialogPlace: null
    // Set once the update dialog has been opened: the toolbar shows its arrows from then on.
    property bool arrowsShown: false

    // As the updates facade numbers them.
    readonly property int stageCheckUpdates: 0
    readonly property int stageDownloadUpdates: 1
    readonly property int stagePostDownloadCheck: 2
    readonly property int stageInstallUpdates: 4
    readonly property int stateInProgress: 1
    readonly property int stateFinished: 3
    readonly property int initiatorAutomatic: 1
    readonly property int initiatorUser: 2

    readonly property bool inProgress: !!updater && updater.state === stateInProgress
    readonly property bool rotating: arrowsShown && inProgress

    function call(method, arg) {
        if (!updater || typeof updater[method] !== "function")
            return;
        if (arg === undefined)
            updater[method]();
        else
            updater[method](arg);
    }

    function openUpdateDialog() {
        if (!updateDialogPlace || !updateDialogPlace.openWith(d => {
            d.tools = root;
            d.openFor(updater && updater.newVersion ? String(updater.newVersion) : "");
        }))
            return;
        arrowsShown = true;
        if (appWindow.updateDlgOpened)
            appWindow.updateDlgOpened();
    }

    function openWhatsNewDialog() {
        if (whatsNewDialogPlace)
            whatsNewDialogPlace.openWith(d => d.openFor(String(updater.newVersion || ""), String(updater.changeLog)));
    }

    function checkForUpdates() {
        call("checkForUpdates", initiatorUser);
    }

    function downloadUpdates() {
        call("downloadUpdates");
        openUpdateDialog();
    }

    function cancel() {
        call("reset");
        if (updateDialogPlace)
            updateDialogPlace.close();
    }

    // What an operation that ended leads to.
    function onOperationFinished() {
        if (!updater)
            return;
        const user = updater.initiator === initiatorUser;
        switch (updater.stage) {
        case stageCheckUpdates:
            if (!updater.updatesAvailable)
                return;
            if (user) {
                if (updater.changeLog && String(updater.changeLog).length > 0)
                    openWhatsNewDialog();
            } else if (!updater.installAutomatically) {
                openUpdateDialog();
            }
            return;
        case stagePostDownloadCheck:
            if (user)
                call("installUpdates");
            return;
        case stageInstallUpdates:
            if (!updater.restartRequired)
                return;
            if (!user && updater.installAutomatically)
                openUpdateDialog();
            else if (user && !(App.quitRequiresConfirmation === true))
                call("performRestart");
            return;
        }
    }

    readonly property Connections updaterConnections: Connections {
        target: root.updater
        ignoreUnknownSignals: true
        function onStateChanged() {
            if (root.updater.state === root.stateFinished)
                root.onOperationFinished();
        }
    }

    readonly property Connections windowConnections: Connections {
        target: appWindow
        ignoreUnknownSignals: true
        function onCheckUpdates() { root.checkForUpdates(); }
        function onDoDownloadUpdate() { root.downloadUpdates(); }
    }
}
