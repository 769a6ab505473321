import QtQuick
import org.veltrane.vlt
import "../Tools"

// What the toolbar buttons of both versions do and when they may: one place for the rules.
QtObject {
    id: root

    readonly property var model: App.downloads ? App.downloads.model : null
    readonly property var tracker: App.downloads ? App.downloads.tracker : null
    readonly property var mgr: App.downloads ? App.downloads.mgr : null
    readonly property var checkedIds: model ? model.checkedIds : []
    readonly property bool hasChecked: checkedIds.length > 0
    readonly property bool emptySearch: appWindow.emptySearchResults
    readonly property bool rcClientActive: appWindow.rcClientActive
    // Checked downloads, else the current one.
    readonly property var currentIds: hasChecked ? checkedIds
                                                 : (model && model.currentDownloadId >= 0 ? [model.currentDownloadId] : [])
    property int lockRevision: 0
    readonly property bool anyLocked: {
        lockRevision;
        for (let i = 0; i < currentIds.length; ++i) {
            if (DownloadsTools.isLocked(currentIds[i]))
                return true;
        }
        return false;
    }

    readonly property bool canStartAll: !!tracker && tracker.hasDownloadsToStart && !emptySearch
    readonly property bool canStartSelected: !!model && model.hasCheckedDownloadsToStart && !emptySearch
    readonly property bool canPauseAll: !!tracker && tracker.hasDownloadsToStop && !emptySearch
    readonly property bool canPauseSelected: !!model && model.hasCheckedDownloadsToStop && !emptySearch
    readonly property bool canRemove: currentIds.length > 0 && !emptySearch && !anyLocked
    readonly property bool userOrderEnabled: appWindow.uiSettingsTools.settings.enableUserDefinedOrderOfDownloads
    readonly property bool sortedByUserOrder: !!sortTools && sortTools.sortBy === sortTools.sortByOrder
    readonly property bool canMoveUp: !!model && (model.canMoveSelectedDownloadsUp || (model.rowCount > 1 && !sortedByUserOrder))
    readonly property bool canMoveDown: !!model && (model.canMoveSelectedDownloadsDown || (model.rowCount > 1 && !sortedByUserOrder))
    property var sortTools: null

    signal switchToUserOrderAsked()

    function startAll() {
        if (mgr)
            mgr.startAllDownloads();
    }

    function startSelected() {
        if (!model || !mgr)
            return;
        const ids = model.checkedIdsToStart();
        for (let i = 0; i < ids.length; ++i)
            mgr.startDownload(ids[i], false);
    }

    // Downloads that cannot resume are left to the stop dialog, which warns first.
    function pauseAll() {
        if (!mgr)
            return;
        mgr.stopAllDownloads(true);
        const rest = tracker ? tracker.runningIdsWithNoResumeSupport() : [];
        if (rest.length > 0)
            appWindow.stopDownload(rest);
    }

    function pauseSelected() {
        if (!model || !mgr)
            return;
        const ids = model.checkedIdsToStop();
        const cannotResume = tracker ? tracker.runningIdsWithNoResumeSupport() : [];
        const noResume = [];
        for (let i = 0; i < ids.length; ++i) {
            if (cannotResume.indexOf(ids[i]) >= 0)
                noResume.push(ids[i]);
            else
                mgr.stopDownload(ids[i], false);
        }
        if (noResume.length > 0)
            appWindow.stopDownload(noResume);
    }

    // The downloads page asks what to do with the files, as its delete key
    // does; without it the downloads leave the list and their files stay.
    function removeCurrent() {
        if (!canRemove)
            return;
        const ids = currentIds.slice();
        const page = appWindow.stackView.currentItem;
        if (page && typeof page.deleteDownloads === "function")
            page.deleteDownloads(ids);
        else if (mgr)
            mgr.removeDownloads(ids, false, false);
    }

    function moveCurrent() {
        if (canRemove && typeof appWindow.moveDownloads === "function")
            appWindow.moveDownloads(currentIds.slice());
    }

    function moveUp() { move(true); }
    function moveDown() { move(false); }

    function move(up) {
        if (!model)
            return;
        if (!sortedByUserOrder) {
            switchToUserOrderAsked();
            return;
        }
        if (up)
            model.moveSelectedDownloadsUp();
        else
            model.moveSelectedDownloadsDown();
    }

    function switchToUserOrder() {
        if (sortTools)
            sortTools.setSort(sortTools.sortByOrder, false);
    }

    property Connections infosConnections: Connections {
        target: App.downloads ? App.downloads.infos : null
        ignoreUnknownSignals: true
        function onChanged() { root.lockRevision++; }
    }
}
