import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"
import "../Tools"

// "Delete selected downloads": with their files or off the list only. The
// answer can become the delete key's own (deleteButtonAction), so the
// dialog is not asked again. Return does nothing: deleting is never a default.
BaseDialog {
    id: root
    objectName: "DeleteDownloadsDialog"
    property var downloadIds: []
    readonly property var firstInfo: downloadIds.length === 1 ? DownloadsTools.info(downloadIds[0]) : null
    // The page's selection moves the current row off the removed ones first.
    readonly property var selection: {
        const page = appWindow.stackView.currentItem;
        return page && page.selectedDownloadsTools ? page.selectedDownloadsTools : null;
    }

    title: qsTr("Delete selected downloads") + App.loc.emptyString

    function openFor(ids) {
        if (!ids || ids.length === 0)
            return;
        downloadIds = ids.slice();
        rememberChoice.checked = false;
        open();
    }

    function finish(removeFiles) {
        const ids = downloadIds;
        downloadIds = [];
        close();
        if (ids.length === 0 || !App.downloads)
            return;
        if (rememberChoice.checked)
            appWindow.uiSettingsTools.settings.deleteButtonAction = removeFiles ? 1 : 2;
        if (selection)
            removeFiles ? selection.removeFromDisk(ids) : selection.removeFromList(ids);
        else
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
        Layout.preferredWidth: 480 * appWindow.zoom
        Layout.maximumWidth: 480 * appWindow.zoom
        spacing: 10 * appWindow.zoom

        DialogWrappedLabel {
            objectName: "questionText"
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: root.firstInfo
                  ? (qsTr("Are you sure you want to delete \"%1\"?") + App.loc.emptyString).arg(root.firstInfo.title)
                  : (qsTr("Are you sure you want to delete %1 downloads?") + App.loc.emptyString).arg(root.downloadIds.length)
        }

        BaseCheckBox {
            id: rememberChoice
            objectName: "rememberChoice"
            text: qsTr("Remember my choice") + App.loc.emptyString
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8 * appWindow.zoom

            BaseButton {
                objectName: "okButton"
                blueBtn: true
                text: qsTr("Delete files") + App.loc.emptyString
                onClicked: root.finish(true)
            }
            BaseButton {
                objectName: "removeFromListButton"
                text: qsTr("Remove from list") + App.loc.emptyString
                onClicked: root.finish(false)
            }
            BaseButton {
                objectName: "cancelButton"
                text: qsTr("Cancel") + App.loc.emptyString
                onClicked: root.cancel()
            }
        }
    }
}
