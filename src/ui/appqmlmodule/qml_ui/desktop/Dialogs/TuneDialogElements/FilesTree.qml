import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../../BaseElements"

// The files of a download of several files, as folders and files; the check
// boxes choose what is downloaded.
ColumnLayout {
    id: root
    // The download's files tree model (AbstractUiDownloadFilesTreeAsListModel); owned here.
    property var model: null
    spacing: 4 * appWindow.zoom

    function bytes(n) {
        return typeof App.bytesAsText === "function" ? App.bytesAsText(n) : n + " B";
    }

    RowLayout {
        spacing: 8 * appWindow.zoom
        BaseLabel {
            dialogLabel: true
            Layout.fillWidth: true
            text: qsTr("Files") + App.loc.emptyString
        }
        BaseHandCursorLabel {
            objectName: "filesSelectAll"
            text: qsTr("Select all") + App.loc.emptyString
            onClicked: if (root.model) root.model.selectAllToDownload()
        }
        BaseHandCursorLabel {
            objectName: "filesSelectNone"
            text: qsTr("Select none") + App.loc.emptyString
            onClicked: if (root.model) root.model.selectNoneToDownload()
        }
    }

    ListView {
        id: list
        objectName: "filesList"
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(contentHeight, 180 * appWindow.zoom)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: root.model
        ScrollBar.vertical: BaseScrollBar { policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }

        delegate: RowLayout {
            required property var model
            width: list.width - 12 * appWindow.zoom
            spacing: 6 * appWindow.zoom
            Item { implicitWidth: model.level * 16 * appWindow.zoom }
            BaseLabel {
                visible: model.folder
                text: model.isOpened ? "\u25be" : "\u25b8"
                MouseArea {
                    anchors.fill: parent
                    onClicked: model.isOpened = !model.isOpened
                }
            }
            BaseCheckBox {
                objectName: "fileItem" + (model.folder ? "Folder" : model.fileIndex)
                Layout.fillWidth: true
                tristate: model.folder
                // 0 not selected, 1 fully, 2 partly (AbstractDownloadsUi::SelectedForDownload).
                checkState: model.selectedForDownload === 1 ? Qt.Checked
                            : model.selectedForDownload === 2 ? Qt.PartiallyChecked : Qt.Unchecked
                text: String(model.name).replace(/[\r\n\t]+/g, " ")
                nextCheckState: function() { return checkState === Qt.Checked ? Qt.Unchecked : Qt.Checked }
                onClicked: model.selectedForDownload = checkState === Qt.Checked ? 1 : 0
            }
            BaseLabel {
                visible: model.size >= 0
                text: root.bytes(model.size)
            }
        }
    }
}
