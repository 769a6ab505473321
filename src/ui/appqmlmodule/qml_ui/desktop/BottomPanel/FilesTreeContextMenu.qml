import QtQuick
import org.veltrane.vlt 1.0
import "../BaseElements"

// Open, show and priorities of one row of the files tree.
BaseContextMenu {
    id: root
    property double downloadId: -1
    property int fileIndex: -1
    property var row: null
    readonly property string e: App.loc.emptyString
    readonly property bool rcClientActive: appWindow.rcClientActive

    BaseContextMenuItem {
        text: qsTr("Open") + e
        enabled: root.fileIndex >= 0 && !root.rcClientActive
        onTriggered: App.downloads.mgr.openDownload(root.downloadId, root.fileIndex)
    }
    BaseContextMenuItem {
        text: qsTr("Show in folder") + e
        enabled: root.fileIndex >= 0 && !root.rcClientActive
        onTriggered: App.downloads.mgr.openDownloadFolder(root.downloadId, root.fileIndex)
    }
    BaseContextMenuSeparator {}
    BaseContextMenuItem { text: qsTr("High") + e; onTriggered: root.row.setPriority(20) }
    BaseContextMenuItem { text: qsTr("Normal") + e; onTriggered: root.row.setPriority(10) }
    BaseContextMenuItem { text: qsTr("Low") + e; onTriggered: root.row.setPriority(9) }
    BaseContextMenuItem { text: qsTr("Skip") + e; onTriggered: root.row.setPriority(0) }
}
