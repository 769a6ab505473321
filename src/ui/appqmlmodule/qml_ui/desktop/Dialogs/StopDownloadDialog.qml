import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"
import "../Tools"

// "Pause download": the downloads asked about cannot resume, so pausing
// throws away what they fetched. Downloads asked about while it is open join
// the question.
BaseDialog {
    id: root
    objectName: "StopDownloadDialog"
    property var downloadIds: []
    readonly property var firstInfo: downloadIds.length === 1 ? DownloadsTools.info(downloadIds[0]) : null

    title: qsTr("Pause download") + App.loc.emptyString

    function openFor(ids) {
        if (!ids || ids.length === 0)
            return;
        const joined = opened ? downloadIds.slice() : [];
        for (let i = 0; i < ids.length; ++i)
            if (joined.indexOf(ids[i]) < 0)
                joined.push(ids[i]);
        downloadIds = joined;
        if (!opened)
            open();
    }

    function accept() {
        const ids = downloadIds;
        downloadIds = [];
        close();
        if (App.downloads)
            ids.forEach(id => App.downloads.mgr.stopDownload(id, false));
    }

    function cancel() {
        downloadIds = [];
        close();
    }

    onCloseClick: cancel()
    onReturnPressed: accept()

    // A download that ends or stops by itself needs no answer any more.
    Connections {
        target: App.downloads ? App.downloads.tracker : null
        function onDownloadRunning(id, isRunning) {
            if (isRunning || !root.opened || root.downloadIds.indexOf(id) < 0)
                return;
            root.downloadIds = root.downloadIds.filter(d => d !== id);
            if (root.downloadIds.length === 0)
                root.close();
        }
    }

    ColumnLayout {
        Layout.preferredWidth: 460 * appWindow.zoom
        Layout.maximumWidth: 460 * appWindow.zoom
        spacing: 10 * appWindow.zoom

        DialogWrappedLabel {
            objectName: "questionText"
            Layout.fillWidth: true
            text: root.firstInfo
                  ? (qsTr("\"%1\" cannot be resumed: after a pause it starts again from the beginning. Pause it anyway?")
                     + App.loc.emptyString).arg(root.firstInfo.title)
                  : (qsTr("%1 downloads cannot be resumed: after a pause they start again from the beginning. Pause them anyway?")
                     + App.loc.emptyString).arg(root.downloadIds.length)
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8 * appWindow.zoom

            BaseButton {
                objectName: "okButton"
                blueBtn: true
                text: qsTr("Pause") + App.loc.emptyString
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
