import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"
import "FilesTree"

// The files of a multi-file download with their priorities.
Item {
    id: root
    objectName: "filesTab"
    property var tools: null
    property var downloadItem: null
    readonly property var filesModel: downloadItem ? downloadItem.filesTreeListModel() : null
    readonly property string e: App.loc.emptyString

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 5 * appWindow.zoom
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            spacing: 0
            FilesTabTablesHeaderItem { text: qsTr("Name") + e; Layout.preferredWidth: tree.nameWidth; filesModel: root.filesModel; sortRole: 0 }
            FilesTabTablesHeaderItem { text: qsTr("Size") + e; Layout.preferredWidth: tree.columnWidth; filesModel: root.filesModel; sortRole: 1 }
            FilesTabTablesHeaderItem { text: qsTr("Progress") + e; Layout.preferredWidth: tree.columnWidth; filesModel: root.filesModel; sortRole: 2 }
            FilesTabTablesHeaderItem { text: qsTr("Priority") + e; Layout.preferredWidth: tree.columnWidth; filesModel: root.filesModel; sortRole: 3 }
        }
        FilesTree {
            id: tree
            Layout.fillWidth: true
            Layout.fillHeight: true
            model: root.filesModel
            downloadItem: root.downloadItem
        }
    }
}
