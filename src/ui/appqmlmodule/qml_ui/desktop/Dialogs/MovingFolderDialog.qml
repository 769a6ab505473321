import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// "Move to...": a folder for the files of the given downloads, moved there on
// disk by App.downloads.moveFilesMgr; its failures open "Moving download failed".
BaseDialog {
    id: root
    objectName: "MovingFolderDialog"
    property var ids: []
    property string folderError
    readonly property var moveManager: App.downloads ? App.downloads.moveFilesMgr : null
    readonly property string folder: folderField.text.trim().replace(/(.)\/+$/, "$1")

    title: qsTr("Move to...") + App.loc.emptyString

    function info(id) {
        return App.downloads && App.downloads.infos ? App.downloads.infos.info(id) : null
    }

    function openFor(downloadIds) {
        ids = (downloadIds || []).slice()
        if (!ids.length)
            return
        const first = info(ids[0])
        folderField.text = first ? first.destinationPath : ""
        folderError = ""
        open()
    }

    function move() {
        if (!moveManager || !folder.length)
            return
        // The manager refuses the rest as well; saying so here keeps the dialog open to mend it.
        if (!App.tools.isLocalAbsoluteFilePathValid(folder)) {
            folderError = qsTr("The folder must be an absolute path.") + App.loc.emptyString
            return
        }
        for (let i = 0; i < ids.length; ++i) {
            const d = info(ids[i])
            if (d && d.destinationPath !== folder)
                moveManager.moveFiles(ids[i], folder)
        }
        if (App.recentFolders)
            App.recentFolders.onUserChosenFolder(folder)
        close()
    }

    onCloseClick: close()
    onReturnPressed: move()

    ColumnLayout {
        Layout.preferredWidth: 480 * appWindow.zoom
        spacing: 8 * appWindow.zoom

        BaseLabel {
            dialogLabel: true
            text: (root.ids.length > 1 ? qsTr("Move the files of %1 downloads to:").arg(root.ids.length)
                                        : qsTr("Move the files to:")) + App.loc.emptyString
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 6 * appWindow.zoom
            BaseTextField {
                id: folderField
                objectName: "folderField"
                Layout.fillWidth: true
                focus: true
                onTextChanged: root.folderError = ""
                onAccepted: root.move()
            }
            PickFileButton {
                folder: true
                dialogTitle: root.title
                currentFolder: App.tools.qmlUrlFromLocalFile(root.folder)
                onPicked: path => folderField.text = path
            }
        }
        BaseLabel {
            objectName: "folderError"
            visible: root.folderError.length > 0
            text: root.folderError
            color: appWindow.theme.errorMessage
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 6 * appWindow.zoom
            spacing: 8 * appWindow.zoom
            BaseButton {
                objectName: "okButton"
                blueBtn: true
                enabled: !!root.moveManager && root.folder.length > 0
                text: qsTr("Move") + App.loc.emptyString
                onClicked: root.move()
            }
            BaseButton {
                objectName: "cancelButton"
                text: qsTr("Cancel") + App.loc.emptyString
                onClicked: root.close()
            }
        }
    }
}
