import QtQuick
import org.veltrane.vlt
import "../Tools"

// Which request opens which dialog, and when: never on the waiting page, never
// over another question, and the add-download dialog only when it is idle.
QtObject {
    id: root
    property var buildDialog: null
    property var tuneDialog: null
    property var mergeDialog: null
    property var authenticationDialog: null
    property var sslDialog: null
    property var movingFailedDialog: null
    property bool uiReady: false

    readonly property DownloadsInterceptionTools interception: DownloadsInterceptionTools {
        onHasDownloadRequests: root.checkNewDownloadRequests(false)
        onNewDownloadRequests: root.checkNewDownloadRequests(false)
        onHasMergeRequests: root.checkMergeRequests()
        onNewMergeRequests: (newId, existingId) => root.checkMergeRequests()
        onNewAuthenticationRequest: root.checkAuthenticationRequests()
        onNewSslRequest: root.checkSslRequests()
        onHasMovingFailedDownloads: (downloadId, error) => root.showMovingFailed(downloadId, error)
    }

    readonly property bool questionOpened: (mergeDialog && mergeDialog.opened) || (authenticationDialog && authenticationDialog.opened)
                                           || (sslDialog && sslDialog.opened)

    function firstPageIsReal() {
        const page = appWindow.stackView.depth > 0 ? appWindow.stackView.get(0) : null;
        return !!page && page.pageName !== "WaitingPage";
    }

    function createDownloadDialogMayBeShown() {
        return firstPageIsReal() && !(buildDialog && buildDialog.opened) && !(tuneDialog && tuneDialog.opened)
                && !questionOpened;
    }

    function standalone() {
        return uiSettingsTools.settings.enableStandaloneCreateDownloadsWindows === true;
    }

    function hasNewDownloadRequests() {
        const requests = App.downloads ? App.downloads.newDownloadsRequests : null;
        return !!requests && requests.hasRequests();
    }

    function checkNewDownloadRequests(force) {
        if (!uiReady || !hasNewDownloadRequests())
            return;
        if (buildDialog && buildDialog.opened && !buildDialog.busy) {
            // Idle over an earlier request: it gives way, and the new one opens at the next state change.
            buildDialog.close();
            return;
        }
        let taken = false;
        const mayShow = createDownloadDialogMayBeShown();
        if (mayShow && buildDialog && buildDialog.available) {
            const request = interception.nextDownloadRequest();
            if (request) {
                taken = true;
                buildDialog.openWith(d => { if (typeof d.openFor === "function") d.openFor(request); });
            }
        }
        if ((taken || !mayShow) && !standalone())
            appWindow.showWindow(true);
    }

    function openEmptyBuildDownloadDialog() {
        if (!createDownloadDialogMayBeShown()) {
            appWindow.showWindow(false);
            return;
        }
        if (!standalone())
            appWindow.showWindow(false);
        if (buildDialog)
            buildDialog.openWith(d => { if (typeof d.openFor === "function") d.openFor(null); });
    }

    function questionMayBeShown(remoteAllowed) {
        return !questionOpened && (remoteAllowed || firstPageIsReal());
    }

    function checkMergeRequests() {
        const newId = interception.nextMergeNewDownloadId();
        if (newId < 0 || !questionMayBeShown(false) || !mergeDialog || !mergeDialog.available)
            return;
        appWindow.showWindow(true);
        mergeDialog.openWith(d => d.openFor(newId, interception.mergeExistingDownloadId(newId)));
    }

    function checkAuthenticationRequests() {
        const request = interception.currentAuthenticationRequest();
        if (!request || !questionMayBeShown(appWindow.rcClientActive) || !authenticationDialog || !authenticationDialog.available)
            return;
        appWindow.showWindow(true);
        authenticationDialog.openWith(d => d.openFor(request));
    }

    function checkSslRequests() {
        const request = interception.currentSslRequest();
        if (!request || !questionMayBeShown(false) || !sslDialog || !sslDialog.available)
            return;
        appWindow.showWindow(true);
        sslDialog.openWith(d => d.openFor(request));
    }

    function showMovingFailed(downloadId, error) {
        if (!movingFailedDialog || !movingFailedDialog.available || movingFailedDialog.opened)
            return;
        let text = error;
        if (!text) {
            const info = App.downloads && App.downloads.infos ? App.downloads.infos.info(downloadId) : null;
            const e = info && info.fileOperationError ? info.fileOperationError : null;
            text = e ? e.displayTextShort : "";
        }
        appWindow.showWindow(true);
        movingFailedDialog.openWith(d => d.openFor(downloadId, text));
    }

    // The first queue that is not empty, in this order.
    function announceQueues() {
        if (interception.nextMergeNewDownloadId() >= 0) {
            checkMergeRequests();
        } else if (interception.currentAuthenticationRequest()) {
            checkAuthenticationRequests();
        } else if (hasNewDownloadRequests()) {
            checkNewDownloadRequests(false);
        } else {
            const id = interception.firstMovingFailedDownloadId();
            if (id >= 0)
                showMovingFailed(id, "");
        }
    }

    readonly property Connections windowEvents: Connections {
        target: appWindow
        function onAppWindowStateChanged() { root.announceQueues(); }
        function onUiReadyStateChanged() { root.checkNewDownloadRequests(false); }
    }
}
