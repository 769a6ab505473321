import QtQuick
import QtQuick.Controls
import org.veltrane.vlt 1.0
import "../Tools"

// The classic downloads list: its header and the rows; the page around it
// shows the empty states and takes drops.
DownloadsViewBase {
    id: root

    readonly property real rowHeight: Math.round((appWindow.compactView ? 24 : 40) * appWindow.zoom
            * Math.max(0.8, Math.min(1.2, appWindow.zoom2 !== undefined ? appWindow.zoom2 : 1)))
    readonly property bool userDefinedOrder: userDefinedOrderAllowed
    readonly property alias listView: list
    readonly property alias viewHeader: ownHeader
    readonly property alias columns: columns
    readonly property alias widths: widths

    DownloadsColumns { id: columns }
    DownloadsColumnsWidths {
        id: widths
        compact: appWindow.compactView
        completeMessageShown: false
        headerMinimumWidth: 70 * appWindow.fontZoom
    }

    DownloadsViewHeader {
        id: ownHeader
        width: parent.width
        model: root.downloadsModel
        sortTools: root.sortTools
        columns: columns
        widths: widths
        userDefinedOrder: root.userDefinedOrder
    }

    ListView {
        id: list
        objectName: "downloadsListView"
        anchors.top: ownHeader.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        model: root.rowsModel
        boundsBehavior: Flickable.StopAtBounds
        reuseItems: true
        // Rows are made for what shows, not for a buffer below it.
        cacheBuffer: 0
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        delegate: DownloadsViewItem {
            width: list.width
            view: root
            // A row the model is dropping may read empty for a moment.
            downloadId: model.id !== undefined ? model.id : -1
            rowIndex: index
            rowChecked: model.checked === true
            rowPriority: model.priority !== undefined ? model.priority : 10
            isCurrent: model.id !== undefined && model.id === root.selectedDownloadsTools.currentDownloadId
            isLast: index === list.count - 1
        }

        Component.onCompleted: root.selectedDownloadsTools.registerListView(list)
        Component.onDestruction: root.selectedDownloadsTools.unregisterListView(list)
        onHeightChanged: root.selectedDownloadsTools.scrollToCurrent()
    }

    DownloadsListEmptyPart {
        list: list
        selectedDownloadsTools: root.selectedDownloadsTools
    }

    // Drag selection: the range from the pressed row to the row under the pointer.
    function rowAt(contentY) {
        return list.indexAt(10 * appWindow.zoom, contentY);
    }
    function dragSelectTo(fromIndex, contentY) {
        var to = rowAt(contentY);
        if (to < 0 || !root.downloadsModel)
            return;
        if (to === fromIndex) {
            root.downloadsModel.checkAll(false);
        } else {
            root.downloadsModel.checkAll(false);
            root.downloadsModel.setCheckedRange(Math.min(fromIndex, to), Math.max(fromIndex, to), true);
        }
    }
}
