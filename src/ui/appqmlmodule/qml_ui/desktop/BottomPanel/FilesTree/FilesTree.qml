import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../../BaseElements"
import ".."

// The files of a download as a tree of rows: check box, name, size, progress
// and priority; folders open and close with a click on their arrow.
ListView {
    id: root
    property var downloadItem: null
    property real nameWidth: width - 3 * columnWidth
    readonly property real columnWidth: 110 * appWindow.zoom
    readonly property string e: App.loc.emptyString
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    function priorityText(p) {
        switch (p) {
        case 20: return qsTr("High") + e;
        case 10: return qsTr("Normal") + e;
        case 9: return qsTr("Low") + e;
        case 0: return qsTr("Skip") + e;
        }
        return "";
    }

    delegate: Item {
        id: row
        required property var model
        required property int index
        width: ListView.view.width
        height: 24 * appWindow.zoom
        function setPriority(p) { model.priority = p; }

        RowLayout {
            anchors.fill: parent
            spacing: 0
            Item {
                Layout.preferredWidth: root.nameWidth
                Layout.fillHeight: true
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    leftPadding: row.model.level * 16 * appWindow.zoom
                    spacing: 4 * appWindow.zoom
                    BaseLabel {
                        width: 14 * appWindow.zoom
                        text: row.model.folder ? (row.model.isOpened ? "\u25be" : "\u25b8") : ""
                        MouseArea { anchors.fill: parent; onClicked: row.model.isOpened = !row.model.isOpened }
                    }
                    BaseCheckBox {
                        objectName: "filesTreeCheck"
                        // The model says fully (1), partly (2) or not (0) selected.
                        checkState: row.model.selectedForDownload === 1 ? Qt.Checked
                                  : row.model.selectedForDownload === 2 ? Qt.PartiallyChecked : Qt.Unchecked
                        onClicked: row.model.selectedForDownload = checkState === Qt.Checked ? 1 : 0
                    }
                    BaseLabel {
                        width: root.nameWidth - x - 8 * appWindow.zoom
                        elide: Text.ElideMiddle
                        text: row.model.name
                    }
                }
            }
            BaseLabel { Layout.preferredWidth: root.columnWidth; text: row.model.size >= 0 ? App.bytesAsText(row.model.size) : "" }
            BaseLabel { Layout.preferredWidth: root.columnWidth; text: row.model.progress >= 0 ? row.model.progress + "%" : "" }
            BaseLabel { Layout.preferredWidth: root.columnWidth; text: root.priorityText(row.model.priority) }
        }
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.RightButton
            onClicked: {
                menu.fileIndex = row.model.folder ? -1 : row.model.fileIndex;
                menu.row = row;
                menu.popup();
            }
        }
    }

    FilesTreeContextMenu {
        id: menu
        downloadId: root.downloadItem ? root.downloadItem.id : -1
    }
}
