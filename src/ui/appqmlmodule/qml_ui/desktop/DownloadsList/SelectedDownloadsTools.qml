import QtQuick
import org.veltrane.vlt 1.0
import "../Tools"

// The current download, the check marks and the Shift anchor of the list,
// and the commands that act on "the current downloads".
Item {
    id: root
    visible: false

    property var model: App.downloads ? App.downloads.model : null
    property double currentDownloadId: -1
    property int shiftSelectStartIndex: -1
    property var listView: null
    readonly property var checkedIds: model ? model.checkedIds : []
    readonly property bool rcClientActive: App.rc && App.rc.client ? App.rc.client.active === true : false

    onCurrentDownloadIdChanged: {
        if (model && model.currentDownloadId !== currentDownloadId)
            model.currentDownloadId = currentDownloadId;
        scrollTries = 0;
        scrollToCurrent();
    }

    function registerListView(view) { listView = view; }
    function unregisterListView(view) { if (listView === view) listView = null; }

    function rowCount() { return model ? model.rowCount : 0; }
    function currentIndex() { return model && currentDownloadId !== -1 ? model.indexById(currentDownloadId) : -1; }

    // Retried while the new current row is not in the model yet.
    property int scrollTries: 0
    Timer {
        id: scrollRetry
        interval: 100
        onTriggered: root.scrollToCurrent()
    }
    function scrollToCurrent() {
        if (currentDownloadId === -1 || !listView || !model)
            return;
        var index = model.indexById(currentDownloadId);
        if (index === -1) {
            if (scrollTries++ < 10)
                scrollRetry.restart();
            return;
        }
        listView.positionViewAtIndex(index, ListView.Contain);
    }

    function setCurrentIndex(index) {
        currentDownloadId = index >= 0 && index < rowCount() ? model.idByIndex(index) : -1;
    }

    // Checked downloads when any are checked, else the current one.
    function getCurrentDownloadIds() {
        if (checkedIds.length)
            return checkedIds.slice();
        return currentDownloadId !== -1 ? [currentDownloadId] : [];
    }

    function downloadMousePressed(downloadId, mouse) {
        if (!model)
            return;
        var ctrl = mouse.modifiers & Qt.ControlModifier;
        var shift = mouse.modifiers & Qt.ShiftModifier;
        var right = mouse.button === Qt.RightButton;
        if (!(right && model.isChecked(downloadId)) && !ctrl)
            model.checkAll(false);
        var index = model.indexById(downloadId);
        if (shift && currentDownloadId !== -1) {
            if (shiftSelectStartIndex === -1)
                shiftSelectStartIndex = currentIndex();
            model.setCheckedRange(Math.min(shiftSelectStartIndex, index), Math.max(shiftSelectStartIndex, index), true);
        } else {
            shiftSelectStartIndex = -1;
            if (ctrl && !right)
                model.setChecked(downloadId, !model.isChecked(downloadId));
        }
        currentDownloadId = downloadId;
    }

    // Keyboard moves: a row index clamped to the list, with Shift a range.
    function navigateTo(index, shift) {
        var count = rowCount();
        if (!count)
            return;
        index = Math.max(0, Math.min(count - 1, index));
        if (shift) {
            if (shiftSelectStartIndex === -1)
                shiftSelectStartIndex = Math.max(0, currentIndex());
            model.checkAll(false);
            model.setCheckedRange(Math.min(shiftSelectStartIndex, index), Math.max(shiftSelectStartIndex, index), true);
        } else {
            shiftSelectStartIndex = -1;
        }
        setCurrentIndex(index);
    }
    function pageRows() {
        return listView ? Math.max(1, Math.floor(listView.height / (40 * appWindow.zoom))) : 1;
    }
    function navigateUp(shift) { navigateTo(currentIndex() - 1, shift); }
    function navigateDown(shift) { navigateTo(currentIndex() + 1, shift); }
    function navigatePageUp(shift) { navigateTo(currentIndex() - pageRows(), shift); }
    function navigatePageDown(shift) { navigateTo(currentIndex() + pageRows(), shift); }
    function navigateToHome(shift) { navigateTo(0, shift); }
    function navigateToEnd(shift) { navigateTo(rowCount() - 1, shift); }

    function clearSelection() {
        if (model)
            model.checkAll(false);
        shiftSelectStartIndex = -1;
    }

    // Before a removal: the first row after the current one that stays, else
    // the nearest one before it.
    function moveCurrentAwayFrom(ids) {
        if (currentDownloadId === -1 || ids.indexOf(currentDownloadId) === -1)
            return;
        var gone = {};
        for (var k = 0; k < ids.length; ++k)
            gone[ids[k]] = true;
        var from = currentIndex(), count = rowCount();
        for (var i = from + 1; i < count; ++i) {
            if (!gone[model.idByIndex(i)]) {
                setCurrentIndex(i);
                return;
            }
        }
        for (var j = from - 1; j >= 0; --j) {
            if (!gone[model.idByIndex(j)]) {
                setCurrentIndex(j);
                return;
            }
        }
        currentDownloadId = -1;
    }

    function unlocked(ids) {
        return ids.filter(function(id) { return !DownloadsTools.isLocked(id); });
    }

    function startCheckedDownloads() {
        unlocked(model.checkedIdsToStart()).forEach(function(id) { App.downloads.mgr.startDownload(id, true); });
    }
    function stopDownloads(ids) {
        var confirm = [];
        unlocked(ids).forEach(function(id) {
            var i = DownloadsTools.info(id);
            if (i && !i.finished && i.resumeSupport === 2)
                confirm.push(id);
            else
                App.downloads.mgr.stopDownload(id, false);
        });
        if (confirm.length && typeof appWindow !== "undefined")
            appWindow.stopDownload(confirm);
    }
    function stopCheckedDownloads() { stopDownloads(model.checkedIdsToStop()); }

    signal deleteDialogRequested(var ids)
    function removeCurrentDownloads(missingFilesOnly) {
        var ids = unlocked(getCurrentDownloadIds());
        if (!ids.length)
            return;
        if (missingFilesOnly)
            removeFromList(ids);
        else
            deleteDialogRequested(ids);
    }
    function removeFromList(ids) {
        moveCurrentAwayFrom(ids);
        App.downloads.mgr.removeDownloads(ids, false, false);
    }
    function removeFromDisk(ids) {
        moveCurrentAwayFrom(ids);
        App.downloads.mgr.removeDownloads(ids, true, App.downloads.mgr.supportsMoveFilesToTrash());
    }
    function moveTo(ids, path) {
        DownloadsTools.moveTo(ids, path);
        model.checkAll(false);
    }
    function copyCurrentUrl() {
        var i = DownloadsTools.info(currentDownloadId);
        if (i && App.clipboard)
            App.clipboard.text = String(i.resourceUrl);
    }
    function quickLookCurrent() {
        var i = DownloadsTools.info(currentDownloadId);
        if (i && App.tools)
            App.tools.quickLookFile(i.hasChildDownloads ? i.destinationPath : i.destinationPath + "/" + i.title);
    }

    // The checked downloads that have files to drag, and those files.
    readonly property var draggableCheckedIds: {
        var result = [];
        for (var k = 0; k < checkedIds.length; ++k) {
            var i = DownloadsTools.info(checkedIds[k]);
            if (i && i.filesDragUriList.length)
                result.push(checkedIds[k]);
        }
        return result;
    }
    readonly property string draggableCheckedFilesDragUriList: {
        var uris = [];
        for (var k = 0; k < draggableCheckedIds.length; ++k)
            uris = uris.concat(DownloadsTools.info(draggableCheckedIds[k]).filesDragUriList);
        return uris.join("\n");
    }

    Connections {
        target: root.model
        function onRemovedFromList(ids) {
            if (ids.indexOf(root.currentDownloadId) !== -1)
                root.currentDownloadId = -1;
        }
        function onCurrentDownloadIdChanged() {
            if (root.model.currentDownloadId !== root.currentDownloadId)
                root.currentDownloadId = root.model.currentDownloadId;
        }
    }

    // A new top-level download becomes current.
    Connections {
        target: App.downloads ? App.downloads.creator : null
        function onAdded(id, silentMode) {
            var i = DownloadsTools.info(id);
            if (!i || i.parentId > 0)
                return;
            root.clearSelection();
            root.currentDownloadId = id;
        }
    }
}
