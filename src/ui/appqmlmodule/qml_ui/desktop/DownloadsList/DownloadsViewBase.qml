import QtQuick
import org.veltrane.vlt 1.0
import "../Tools"

// What both list versions share: the model, the selection and filter tools,
// clicks and double clicks on rows, and the context menu.
FocusScope {
    id: root

    // The downloads list model; named apart from the delegates' own "model".
    property var downloadsModel: App.downloads ? App.downloads.model : null
    // What the rows come from: the same model, unless a test shows other rows.
    property var rowsModel: downloadsModel
    property SelectedDownloadsTools selectedDownloadsTools: ownSelection
    property DownloadsViewTools viewTools: ownViewTools
    property SortTools sortTools: ownSort
    readonly property bool windowActive: Window.window ? Window.window.active : true
    readonly property bool rcClientActive: App.rc && App.rc.client ? App.rc.client.active === true : false
    // The interface settings, where the window has them.
    readonly property var uiSettings: typeof uiSettingsTools !== "undefined" ? uiSettingsTools.settings : null
    property bool toggleBottomPanelByClickingOnDownload: uiSettings ? uiSettings.toggleBottomPanelByClickingOnDownload === true : false
    readonly property bool userDefinedOrderAllowed: appWindow.uiver === 1 && uiSettings !== null
            && uiSettings.enableUserDefinedOrderOfDownloads === true
    readonly property string emptyString: App.loc.emptyString

    // The page may hand over a header of its own; the list draws its own one.
    property var header: null

    signal pageFocusRequested()
    signal toggleBottomPanelRequested()

    SelectedDownloadsTools { id: ownSelection; model: root.downloadsModel }
    DownloadsViewTools { id: ownViewTools; model: root.downloadsModel; selectedDownloadsTools: root.selectedDownloadsTools }
    SortTools { id: ownSort }
    // The page's sort tools too follow the order setting of the list they sort.
    Binding {
        target: root.sortTools
        property: "userDefinedOrderAllowed"
        value: root.userDefinedOrderAllowed
        when: root.sortTools !== null
    }
    // The current download's state, for the keyboard's row action.
    DownloadsItemTools { id: currentTools; itemId: root.selectedDownloadsTools.currentDownloadId }

    // What the page and its keyboard ask of the list.
    function positionViewAtIndex(index, mode) {
        if (root.listView)
            root.listView.positionViewAtIndex(index, mode);
    }
    function performCurrentAction() { currentTools.doAction(); }
    function removeCurrentDownloads() {
        selectedDownloadsTools.removeCurrentDownloads(viewTools.showingDownloadsWithMissingFilesOnly);
    }
    function quickLookCurrent() { selectedDownloadsTools.quickLookCurrent(); }
    function showAll() { viewTools.showAll(); }
    function resetFilters() { viewTools.resetAllFilters(); }

    // A single click is known once the double-click time has passed.
    property double clickedId: -1
    property bool clickedWasCurrent: false
    property bool contextMenuJustClosed: false
    Timer {
        id: clickTimer
        interval: Qt.styleHints.mouseDoubleClickInterval
        onTriggered: {
            if (root.toggleBottomPanelByClickingOnDownload && root.clickedWasCurrent && !root.contextMenuJustClosed)
                root.toggleBottomPanelRequested();
        }
    }
    function singleClickCandidate(id, wasCurrent) {
        clickedId = id;
        clickedWasCurrent = wasCurrent;
        clickTimer.restart();
    }

    function downloadDoubleClicked(id) {
        clickTimer.stop();
        var i = DownloadsTools.info(id);
        if (!i)
            return;
        if (i.hasChildDownloads) {
            viewTools.setParentDownloadIdFilter(id);
        } else if (!rcClientActive) {
            if (i.finished)
                App.downloads.mgr.openDownload(id, -1);
            else if (i.filesCount > 1)
                App.downloads.mgr.openDownloadFolder(id, -1);
        }
    }

    property var contextMenu: null
    function openContextMenu(item, x, y) {
        if (contextMenu)
            contextMenu.destroy();
        var c = Qt.createComponent("DownloadsItemContextMenu.qml");
        if (c.status !== Component.Ready) {
            console.warn(c.errorString());
            return;
        }
        var menu = c.createObject(root, {
            ids: selectedDownloadsTools.getCurrentDownloadIds(),
            selectedDownloadsTools: selectedDownloadsTools,
            viewTools: viewTools,
            hideDisabled: appWindow.uiver === 2
        });
        // None while the view itself is going (a switch of the interface version).
        if (!menu)
            return;
        contextMenu = menu;
        // The view may be gone when its menu reports closing.
        var view = root;
        menu.closed.connect(function() {
            if (view && typeof view.contextMenuClosed === "function")
                view.contextMenuClosed(menu);
            Qt.callLater(function() { menu.destroy(); });
        });
        var p = item.mapToItem(root, x, y);
        menu.popup(root, p.x, p.y);
    }
    function contextMenuClosed(menu) {
        contextMenuJustClosed = true;
        menuClosedTimer.restart();
        // A menu closing late must not forget a newer one.
        if (contextMenu === menu)
            contextMenu = null;
    }
    Timer {
        id: menuClosedTimer
        interval: 300
        onTriggered: root.contextMenuJustClosed = false
    }
    onWindowActiveChanged: if (!windowActive && contextMenu) contextMenu.close()

    Connections {
        target: root.downloadsModel
        function onRowCountChanged() {
            if (root.selectedDownloadsTools.currentDownloadId === -1 && root.downloadsModel.rowCount > 0 && App.ready)
                root.selectedDownloadsTools.setCurrentIndex(0);
        }
    }
    Component.onCompleted: {
        if (App.ready && selectedDownloadsTools.currentDownloadId === -1)
            selectedDownloadsTools.setCurrentIndex(0);
    }
}
