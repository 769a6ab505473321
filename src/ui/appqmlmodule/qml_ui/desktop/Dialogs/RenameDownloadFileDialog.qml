import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"
import "../Tools"

// "Rename file": one file of a finished download gets a new name in the same
// folder, as the rename tools check and carry it out.
BaseDialog {
    id: root
    objectName: "RenameDownloadFileDialog"
    readonly property bool v2: appWindow.uiver === 2
    readonly property alias tools: tools
    readonly property alias downloadId: tools.downloadId
    readonly property alias fileIndex: tools.fileIndex

    title: qsTr("Rename file") + App.loc.emptyString

    RenameDownloadFileTools {
        id: tools
        onDone: root.close()
    }

    function openFor(id, index) {
        if (!tools.load(id, index))
            return false;
        nameField.text = tools.editedName;
        open();
        nameField.forceActiveFocus();
        nameField.select(0, tools.titleLength);
        return true;
    }

    function accept() { tools.accept(); }

    function cancel() {
        tools.cancel();
        close();
    }

    onCloseClick: cancel()
    onReturnPressed: accept()

    ColumnLayout {
        Layout.preferredWidth: 460 * appWindow.zoom
        Layout.maximumWidth: 460 * appWindow.zoom
        spacing: 8 * appWindow.zoom

        BaseLabel {
            dialogLabel: true
            text: qsTr("New file name:") + App.loc.emptyString
        }

        BaseTextField {
            id: nameField
            objectName: "fileNameField"
            Layout.fillWidth: true
            enabled: !tools.renaming
            onTextEdited: tools.edit(text)
        }

        BaseLabel {
            objectName: "nameWarning"
            Layout.fillWidth: true
            visible: text.length > 0
            wrapMode: Text.Wrap
            color: root.v2 ? appWindow.theme_v2.danger : appWindow.theme.errorMessage
            text: tools.warningText
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 6 * appWindow.zoom
            spacing: 8 * appWindow.zoom

            BaseButton {
                objectName: "okButton"
                blueBtn: true
                enabled: tools.canAccept
                text: qsTr("OK") + App.loc.emptyString
                onClicked: root.accept()
            }
            BaseButton {
                objectName: "cancelButton"
                text: qsTr("Cancel") + App.loc.emptyString
                onClicked: root.cancel()
            }
        }
    }
}
