import QtQuick
import QtQuick.Controls
import org.veltrane.vlt 1.0
import ".."
import "../../Tools"
import "../../BaseElements/V2"

// Version 2's downloads list.
DownloadsViewBase {
    id: root

    readonly property alias listView: list
    readonly property alias viewHeader: ownHeader
    // Rows are all of one height; an empty list scrolls nothing.
    readonly property real rowHeight: list.count > 0 ? list.contentHeight / list.count : 0
    readonly property bool dropAreaShown: emptyPart.height > 100 * appWindow.zoom

    DownloadsViewHeader_V2 {
        id: ownHeader
        width: parent.width
        sortTools: root.sortTools
        viewTools: root.viewTools
        selectedDownloadsTools: root.selectedDownloadsTools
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
        reuseItems: true
        // Rows are made for what shows, not for a buffer below it.
        cacheBuffer: 0
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: BaseScrollBar_V2 {
            id: scrollBar
            objectName: "downloadsListScrollBar"
            policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            // The bar snaps to steps of the scrollable range: one row of it.
            stepSize: list.contentHeight > list.height ? root.rowHeight / (list.contentHeight - list.height) : 0
            snapMode: ScrollBar.SnapOnRelease
            // A snap up from the last part of a row would leave the end past the last row.
            onPressedChanged: if (!pressed) list.returnToBounds()
        }

        delegate: DownloadsViewItem_V2 {
            width: list.width
            view: root
            // A row the model is dropping may read empty for a moment.
            downloadId: model.id !== undefined ? model.id : -1
            rowIndex: index
            rowChecked: model.checked === true
            isCurrent: model.id !== undefined && model.id === root.selectedDownloadsTools.currentDownloadId
        }

        Component.onCompleted: root.selectedDownloadsTools.registerListView(list)
        Component.onDestruction: root.selectedDownloadsTools.unregisterListView(list)
    }

    DownloadsListEmptyPart {
        id: emptyPart
        list: list
        selectedDownloadsTools: root.selectedDownloadsTools
    }

    // Whole rows from the top, the end of the list being the last stop.
    function scrollRows(count) {
        if (rowHeight <= 0)
            return;
        const top = list.originY;
        const end = top + Math.max(0, list.contentHeight - list.height);
        const row = Math.round((list.contentY - top) / rowHeight) + count;
        list.cancelFlick();
        list.contentY = Math.max(top, Math.min(end, top + row * rowHeight));
    }

    // One row (the scroll bar's step) per wheel notch; a finer wheel adds up
    // to a notch first. Presses go through to the rows.
    MouseArea {
        anchors.fill: list
        acceptedButtons: Qt.NoButton
        property int pendingDelta: 0
        onWheel: function(wheel) {
            if (scrollBar.policy !== ScrollBar.AlwaysOn || wheel.angleDelta.y === 0) {
                wheel.accepted = false;
                return;
            }
            pendingDelta += wheel.angleDelta.y;
            const notches = pendingDelta > 0 ? Math.floor(pendingDelta / 120) : Math.ceil(pendingDelta / 120);
            pendingDelta -= notches * 120;
            if (notches !== 0)
                root.scrollRows(-notches);
        }
    }

    DownloadsDropArea_V2 {
        visible: root.dropAreaShown
        x: emptyPart.x
        y: emptyPart.y
        width: emptyPart.width
        height: emptyPart.height
    }
}
