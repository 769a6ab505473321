import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"
import "../Tools"

// "Moving download failed": the files stay where they were until the user
// tries the move again or gives it up.
BaseDialog {
    id: root
    objectName: "MovingFailedDialog"
    property double downloadId: -1
    property string errorText
    readonly property var info: DownloadsTools.info(downloadId)
    readonly property var mover: App.downloads ? App.downloads.moveFilesMgr : null

    title: qsTr("Moving download failed") + App.loc.emptyString

    function openFor(id, text) {
        downloadId = id;
        errorText = text ? text : "";
        open();
    }

    function answer(retry) {
        const id = downloadId;
        downloadId = -1;
        close();
        if (!mover || id < 0)
            return;
        if (retry)
            mover.retryFailedMove(id);
        else
            mover.abortMove(id);
    }

    onCloseClick: answer(false)
    onReturnPressed: answer(true)

    ColumnLayout {
        Layout.preferredWidth: 460 * appWindow.zoom
        Layout.maximumWidth: 460 * appWindow.zoom
        spacing: 8 * appWindow.zoom

        DialogWrappedLabel {
            objectName: "messageText"
            Layout.fillWidth: true
            text: (qsTr("The files of \"%1\" could not be moved.") + App.loc.emptyString)
                  .arg(root.info ? root.info.title : "")
        }
        DialogWrappedLabel {
            objectName: "errorText"
            Layout.fillWidth: true
            visible: root.errorText.length > 0
            textFormat: Text.PlainText
            text: root.errorText
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 6 * appWindow.zoom
            spacing: 8 * appWindow.zoom

            BaseButton {
                objectName: "okButton"
                blueBtn: true
                text: qsTr("Retry") + App.loc.emptyString
                onClicked: root.answer(true)
            }
            BaseButton {
                objectName: "cancelButton"
                text: qsTr("Cancel") + App.loc.emptyString
                onClicked: root.answer(false)
            }
        }
    }
}
