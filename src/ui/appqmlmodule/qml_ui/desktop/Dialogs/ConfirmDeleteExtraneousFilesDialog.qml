import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// "Extraneous files are detected": the folder of a removed download holds
// files that are not the download's. They go only when the user says so;
// closing keeps the folder as it is.
BaseDialog {
    id: root
    objectName: "ConfirmDeleteExtraneousFilesDialog"
    property var queue: []
    readonly property var current: queue.length > 0 ? queue[0] : null
    readonly property double taskId: current ? current.taskId : -1
    readonly property string path: current ? current.path : ""

    title: qsTr("Extraneous files are detected") + App.loc.emptyString

    function openFor(taskId, path) {
        queue = queue.concat([{"taskId": taskId, "path": path}]);
        if (!opened)
            open();
    }

    function answer(deleteAll) {
        const head = current;
        queue = queue.slice(1);
        if (head && App.filesOps) {
            if (deleteAll)
                App.filesOps.continueRemoveFiles(head.taskId, false, false);
            else
                App.filesOps.abortRemoveFiles(head.taskId);
        }
        if (queue.length === 0)
            close();
    }

    onCloseClick: answer(false)

    ColumnLayout {
        Layout.preferredWidth: 480 * appWindow.zoom
        Layout.maximumWidth: 480 * appWindow.zoom
        spacing: 8 * appWindow.zoom

        DialogWrappedLabel {
            Layout.fillWidth: true
            text: qsTr("This folder holds files that do not belong to the download. Delete the folder with all its files?")
                  + App.loc.emptyString
        }
        ElidedLabelWithTooltip {
            objectName: "folderPath"
            Layout.fillWidth: true
            elide: Text.ElideMiddle
            textFormat: Text.PlainText
            text: root.path.replace(/[\r\n\t]+/g, " ")
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 6 * appWindow.zoom
            spacing: 8 * appWindow.zoom

            BaseButton {
                objectName: "okButton"
                dangerBtn: true
                text: qsTr("Delete all") + App.loc.emptyString
                onClicked: root.answer(true)
            }
            BaseButton {
                objectName: "cancelButton"
                blueBtn: true
                text: qsTr("Keep the folder") + App.loc.emptyString
                onClicked: root.answer(false)
            }
        }
    }
}
