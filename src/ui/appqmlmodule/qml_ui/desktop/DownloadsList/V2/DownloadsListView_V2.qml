import QtQuick
import QtQuick.Controls
import org.veltrane.vlt 1.0
import ".."
import "../../Tools"

// Version 2's downloads list.
DownloadsViewBase {
    id: root

    readonly property alias listView: list
    readonly property alias viewHeader: ownHeader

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
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            snapMode: ScrollBar.SnapOnRelease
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

}
