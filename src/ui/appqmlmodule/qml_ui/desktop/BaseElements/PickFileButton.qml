import QtQuick
import QtQuick.Dialogs
import org.veltrane.vlt

// A "..." button that asks for a file or a folder; `picked` gives its local path.
BaseButton {
    id: root
    property bool folder: false
    property string dialogTitle
    property var nameFilters: []
    property url currentFolder
    signal picked(string path)

    text: "..."
    smallBtn: true
    onClicked: folder ? folderDialog.open() : fileDialog.open()

    function localPath(url) {
        return App.tools ? App.tools.url(url).toLocalFile() : decodeURIComponent(url.toString().replace(/^file:\/\//, ""));
    }

    FileDialog {
        id: fileDialog
        title: root.dialogTitle
        nameFilters: root.nameFilters
        currentFolder: root.currentFolder
        onAccepted: root.picked(root.localPath(selectedFile))
    }
    FolderDialog {
        id: folderDialog
        title: root.dialogTitle
        currentFolder: root.currentFolder
        onAccepted: root.picked(root.localPath(selectedFolder))
    }
}
