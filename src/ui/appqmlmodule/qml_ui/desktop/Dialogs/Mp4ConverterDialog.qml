import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// "Convert to mp4": the chosen files of the downloads into a folder, kept for next time.
BaseDialog {
    id: root
    objectName: "Mp4ConverterDialog"
    property var ids: []
    property var filesIndices: []
    readonly property var mgr: App.downloads ? App.downloads.mgr : null
    readonly property string folder: folderField.text.trim().replace(/(.)\/+$/, "$1")
    readonly property bool folderValid: folder.length > 0 && App.tools.isLocalAbsoluteFilePathValid(folder)

    title: qsTr("Convert to mp4") + App.loc.emptyString

    // An empty `indices` converts every file of the downloads.
    function openFor(downloadIds, indices) {
        ids = (downloadIds || []).slice()
        filesIndices = (indices || []).slice()
        if (!ids.length)
            return
        const info = App.downloads && App.downloads.infos ? App.downloads.infos.info(ids[0]) : null
        folderField.text = uiSettingsTools.settings.mp4ConverterDestinationDir || (info ? info.destinationPath : "")
        open()
    }

    function convert() {
        if (!mgr || !folderValid || !ids.length)
            return
        uiSettingsTools.settings.mp4ConverterDestinationDir = folder
        mgr.convertFilesToMp4(ids, filesIndices, folder)
        close()
    }

    onCloseClick: close()
    onReturnPressed: convert()

    ColumnLayout {
        Layout.preferredWidth: 480 * appWindow.zoom
        spacing: 8 * appWindow.zoom

        BaseLabel { dialogLabel: true; text: qsTr("Destination folder:") + App.loc.emptyString }
        RowLayout {
            Layout.fillWidth: true
            spacing: 6 * appWindow.zoom
            BaseTextField {
                id: folderField
                objectName: "folderField"
                Layout.fillWidth: true
                focus: true
                onAccepted: root.convert()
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
            visible: root.folder.length > 0 && !root.folderValid
            text: qsTr("The folder must be an absolute path.") + App.loc.emptyString
            color: appWindow.theme.errorMessage
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 6 * appWindow.zoom
            spacing: 8 * appWindow.zoom
            BaseButton {
                objectName: "okButton"
                blueBtn: true
                enabled: !!root.mgr && root.folderValid
                text: qsTr("Convert") + App.loc.emptyString
                onClicked: root.convert()
            }
            BaseButton {
                objectName: "cancelButton"
                text: qsTr("Cancel") + App.loc.emptyString
                onClicked: root.close()
            }
        }
    }
}
