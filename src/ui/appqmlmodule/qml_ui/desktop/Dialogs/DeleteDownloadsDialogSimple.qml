import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"
import "../Tools"

// The short form of "Delete selected downloads": one question, the files
// kept unless the box is checked, and nothing remembered.
BaseDialog {
    id: root
    objectName: "DeleteDownloadsDialogSimple"
    property var downloadIds: []

    title: qsTr("Delete selected downloads") + App.loc.emptyString

    function openFor(ids) {
        if (!ids || ids.length === 0)
            return;
        downloadIds = ids.slice();
        deleteFiles.checked = false;
        open();
    }

    function accept() {
        const ids = downloadIds;
        const removeFiles = deleteFiles.checked;
        downloadIds = [];
        close();
        if (ids.length > 0 && App.downloads)
            App.downloads.mgr.removeDownloads(ids, removeFiles, removeFiles && App.downloads.mgr.supportsMoveFilesToTrash());
    }

    function cancel() {
        downloadIds = [];
        close();
    }

    onCloseClick: cancel()

    // Its place is the page's, which the window does not count: it counts
    // itself among the window's message dialogs, so nothing else asks over it.
    property bool counted: false
    function count(delta) {
        if (typeof appWindow.appMessageDialogsOpened === "number")
            appWindow.appMessageDialogsOpened += delta;
    }
    onOpened: if (!counted) { counted = true; count(1); }
    onClosed: if (counted) { counted = false; count(-1); }
    Component.onDestruction: if (counted) count(-1)

    ColumnLayout {
        Layout.preferredWidth: 420 * appWindow.zoom
        Layout.maximumWidth: 420 * appWindow.zoom
        spacing: 10 * appWindow.zoom

        DialogWrappedLabel {
            objectName: "questionText"
            Layout.fillWidth: true
            text: (qsTr("Are you sure you want to delete %1 downloads?") + App.loc.emptyString).arg(root.downloadIds.length)
        }

        BaseCheckBox {
            id: deleteFiles
            objectName: "deleteFilesCheckBox"
            text: qsTr("Delete files") + App.loc.emptyString
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8 * appWindow.zoom

            BaseButton {
                objectName: "okButton"
                blueBtn: true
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
