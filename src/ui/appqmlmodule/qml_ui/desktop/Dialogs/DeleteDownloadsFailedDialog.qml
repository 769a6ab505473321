import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// "Download deleting failed": a removal task waits on a file it could not
// delete. Every way out answers the task, so none is left paused; tasks that
// fail while one is shown wait their turn.
BaseDialog {
    id: root
    objectName: "DeleteDownloadsFailedDialog"
    property var queue: []
    readonly property var current: queue.length > 0 ? queue[0] : null
    readonly property double taskId: current ? current.taskId : -1
    readonly property string path: current ? current.path : ""

    title: qsTr("Download deleting failed") + App.loc.emptyString

    function openFor(taskId, path) {
        queue = queue.concat([{"taskId": taskId, "path": path}]);
        if (!opened)
            open();
    }

    function answer(retry, ignoreAll) {
        const head = current;
        queue = queue.slice(1);
        if (head && App.filesOps) {
            if (retry === null)
                App.filesOps.abortRemoveFiles(head.taskId);
            else
                App.filesOps.continueRemoveFiles(head.taskId, !retry, ignoreAll);
        }
        if (queue.length === 0)
            close();
    }

    onCloseClick: answer(null, false)

    ColumnLayout {
        Layout.preferredWidth: 480 * appWindow.zoom
        Layout.maximumWidth: 480 * appWindow.zoom
        spacing: 8 * appWindow.zoom

        DialogWrappedLabel {
            Layout.fillWidth: true
            text: qsTr("The file could not be deleted:") + App.loc.emptyString
        }
        ElidedLabelWithTooltip {
            objectName: "failedPath"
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
                blueBtn: true
                text: qsTr("Retry") + App.loc.emptyString
                onClicked: root.answer(true, false)
            }
            BaseButton {
                objectName: "ignoreButton"
                text: qsTr("Ignore") + App.loc.emptyString
                onClicked: root.answer(false, false)
            }
            BaseButton {
                objectName: "ignoreAllButton"
                text: qsTr("Ignore all") + App.loc.emptyString
                onClicked: root.answer(false, true)
            }
            BaseButton {
                objectName: "cancelButton"
                text: qsTr("Cancel") + App.loc.emptyString
                onClicked: root.answer(null, false)
            }
        }
    }
}
