import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"
import "../Tools"

// "Remote resource changed": the server now has another file than the one a
// finished download holds. Downloading it again replaces the file; "always"
// makes the engine do so without asking from now on.
BaseDialog {
    id: root
    objectName: "RemoteResourceChangedDialog"
    property double downloadId: -1
    readonly property var info: DownloadsTools.info(downloadId)
    // DmCoreSettings::AutoRestartFinishedDownloadIfRemoteResourceChanged.
    readonly property int settingAutoRestart: 31

    title: qsTr("Remote resource changed") + App.loc.emptyString

    function openFor(id) {
        downloadId = id;
        open();
    }

    function answer(restart, always) {
        const id = downloadId;
        downloadId = -1;
        close();
        if (always && App.settings && App.settings.dmcore)
            App.settings.dmcore.setValue(settingAutoRestart, App.settings.fromBool(true));
        if (restart && id >= 0 && App.downloads)
            App.downloads.mgr.restartDownload(id);
    }

    onCloseClick: answer(false, false)

    ColumnLayout {
        Layout.preferredWidth: 460 * appWindow.zoom
        Layout.maximumWidth: 460 * appWindow.zoom
        spacing: 8 * appWindow.zoom

        DialogWrappedLabel {
            objectName: "messageText"
            Layout.fillWidth: true
            text: (qsTr("The file of \"%1\" has changed on the server. Download it again?") + App.loc.emptyString)
                  .arg(root.info ? root.info.title : "")
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 6 * appWindow.zoom
            spacing: 8 * appWindow.zoom

            BaseButton {
                objectName: "okButton"
                blueBtn: true
                text: qsTr("Re-download") + App.loc.emptyString
                onClicked: root.answer(true, false)
            }
            BaseButton {
                objectName: "alwaysButton"
                text: qsTr("Always re-download") + App.loc.emptyString
                onClicked: root.answer(true, true)
            }
            BaseButton {
                objectName: "cancelButton"
                text: qsTr("Cancel") + App.loc.emptyString
                onClicked: root.answer(false, false)
            }
        }
    }
}
