import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// "Ready to play": a media file still downloading can already be played.
BaseDialog {
    id: root
    objectName: "MediaFileReadyToPlayDialog"
    property double downloadId: -1
    property int fileIndex: -1
    readonly property var mgr: App.downloads ? App.downloads.mgr : null
    readonly property var info: downloadId >= 0 && App.downloads && App.downloads.infos
                                ? App.downloads.infos.info(downloadId) : null
    readonly property var file: info && fileIndex >= 0 ? info.fileInfo(fileIndex) : null
    readonly property string fileName: file ? file.path.replace(/^.*\//, "") : ""

    title: qsTr("Ready to play") + App.loc.emptyString

    function openFor(id, index) {
        downloadId = id
        fileIndex = index
        open()
    }

    function play() {
        if (mgr && downloadId >= 0)
            mgr.openDownload(downloadId, fileIndex)
        close()
    }

    onCloseClick: close()
    onReturnPressed: play()

    ColumnLayout {
        Layout.preferredWidth: 420 * appWindow.zoom
        spacing: 8 * appWindow.zoom

        BaseLabel {
            dialogLabel: true
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: qsTr("This file is not downloaded completely yet, but it can already be played:") + App.loc.emptyString
        }
        BaseLabel {
            objectName: "fileName"
            Layout.fillWidth: true
            elide: Text.ElideMiddle
            textFormat: Text.PlainText
            font.bold: true
            text: root.fileName
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 6 * appWindow.zoom
            spacing: 8 * appWindow.zoom
            BaseButton {
                objectName: "okButton"
                blueBtn: true
                enabled: !!root.mgr && root.downloadId >= 0
                text: qsTr("Play") + App.loc.emptyString
                onClicked: root.play()
            }
            BaseButton {
                objectName: "cancelButton"
                text: qsTr("Close") + App.loc.emptyString
                onClicked: root.close()
            }
        }
    }
}
