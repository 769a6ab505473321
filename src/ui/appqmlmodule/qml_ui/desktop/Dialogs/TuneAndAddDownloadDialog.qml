import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"
import "TuneDialogElements"

// "New download": the built download's name, folder and size before it is
// added. What the server said may be odd: names with line breaks or of 255
// bytes are shown on one elided line, an unknown size as unknown, and the
// dialog stays usable.
BaseStandaloneCapableDialog {
    id: root
    objectName: "TuneAndAddDownloadDialog"
    title: qsTr("New download") + App.loc.emptyString

    property var downloadTools: null
    readonly property real requestId: downloadTools ? downloadTools.requestId : -1
    // The built download (a batch parent when there are several); owned here.
    property var info: null
    readonly property var firstFile: info && !batch && info.filesCount > 0 ? info.fileInfo(0) : null
    readonly property int downloadCount: requestId >= 0 && App.downloads.creator
                                         ? App.downloads.creator.downloadCount(requestId) : 0
    readonly property bool batch: downloadCount > 1
    readonly property string url: info ? info.resourceUrl.toString() : ""
    readonly property string fileName: batch ? (info ? info.title : "") : (firstFile ? firstFile.path : (info ? info.title : ""))
    readonly property string folder: info ? info.destinationPath : ""
    readonly property real size: info ? (info.selectedSize >= 0 ? info.selectedSize : info.size) : -1
    readonly property real freeSpace: downloadTools && downloadTools.freeDiskSpace !== undefined ? downloadTools.freeDiskSpace : -1
    readonly property bool wrongPath: downloadTools ? downloadTools.wrongFilePath === true : false
    readonly property string editedFileName: (batch ? titleBlock.editedTitle : fileNameBlock.editedName).trim()
    readonly property string editedFolder: saveTo.editedFolder.trim()
    readonly property bool canAdd: info !== null && editedFileName.length > 0 && editedFolder.length > 0

    function openFor(tools) {
        downloadTools = tools
        readInfo()
    }

    function readInfo() {
        info = requestId >= 0 && App.downloads.creator ? App.downloads.creator.downloadInfo(requestId, 0) : null
    }

    // A single file takes the edited name, a batch the edited title; both the folder.
    function doOK(later) {
        if (!canAdd || !downloadTools)
            return
        if (editedFolder !== folder)
            info.destinationPath = editedFolder
        if (batch) {
            if (editedFileName !== info.title)
                info.title = editedFileName
        } else if (firstFile && editedFileName !== fileNameBlock.oneLine(firstFile.path)) {
            firstFile.path = editedFileName
        }
        downloadTools.addFromDialog(later === true)
        close()
    }

    function doReject() {
        close()
        if (downloadTools)
            downloadTools.rejectRequest()
    }

    Connections {
        target: root.downloadTools
        function onFinished(id, added) { root.close() }
        function onReject() { root.close() }
    }

    onRequestIdChanged: readInfo()
    onOpenedChanged: {
        if (opened) {
            readInfo()
            okFocus.forceActiveFocus()
        }
    }
    onCloseClick: doReject()
    Keys.onReturnPressed: doOK(false)
    Keys.onEnterPressed: doOK(false)

    Item { id: okFocus; focus: true }

    ColumnLayout {
        Layout.preferredWidth: 560 * appWindow.zoom
        Layout.maximumWidth: 560 * appWindow.zoom
        spacing: 10 * appWindow.zoom

        Url {
            Layout.fillWidth: true
            url: root.url
        }

        Title {
            id: titleBlock
            Layout.fillWidth: true
            visible: root.batch
            title: root.batch ? root.fileName : ""
            onAccepted: root.doOK(false)
        }

        FileName {
            id: fileNameBlock
            Layout.fillWidth: true
            visible: !root.batch
            fileName: root.batch ? "" : root.fileName
            onAccepted: root.doOK(false)
        }

        SaveTo {
            id: saveTo
            Layout.fillWidth: true
            folder: root.folder
            wrongPath: root.wrongPath
            onAccepted: root.doOK(false)
        }

        DiskSpace {
            Layout.fillWidth: true
            size: root.size
            freeSpace: root.freeSpace
        }

        ButtonsBlock {
            Layout.fillWidth: true
            Layout.topMargin: 6 * appWindow.zoom
            okEnabled: root.canAdd
            onOk: root.doOK(false)
            onLater: root.doOK(true)
            onCancel: root.doReject()
        }
    }
}
