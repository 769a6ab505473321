import QtQuick
import QtQuick.Layouts
import QtQuick.Dialogs
import org.veltrane.vlt 1.0
import "../../BaseElements"

// The destination folder, typed or picked.
ColumnLayout {
    id: root
    property string folder
    property bool wrongPath: false
    readonly property string editedFolder: field.text
    signal accepted()
    spacing: 4 * appWindow.zoom

    BaseLabel {
        dialogLabel: true
        text: qsTr("Save to") + App.loc.emptyString
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 6 * appWindow.zoom

        BaseTextField {
            id: field
            objectName: "folderField"
            Layout.fillWidth: true
            text: root.folder
            onAccepted: root.accepted()
        }

        BaseButton {
            objectName: "browseFolderButton"
            text: "..."
            onClicked: folderDialog.open()
        }
    }

    BaseLabel {
        visible: root.wrongPath
        color: appWindow.uiver === 2 ? appWindow.theme_v2.danger : appWindow.theme.errorMessage
        text: qsTr("The folder path is invalid or not writable") + App.loc.emptyString
    }

    FolderDialog {
        id: folderDialog
        currentFolder: field.text ? App.tools.qmlUrlFromLocalFile(field.text) : ""
        onAccepted: field.text = decodeURIComponent(selectedFolder.toString().replace(/^file:\/\//, ""))
    }
}
