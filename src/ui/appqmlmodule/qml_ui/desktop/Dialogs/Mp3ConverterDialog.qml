import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// "Convert to mp3": the chosen files of the downloads, at a constant bitrate or
// within a range, into a folder; the choice is kept for next time.
BaseDialog {
    id: root
    objectName: "Mp3ConverterDialog"
    property var ids: []
    property var filesIndices: []
    readonly property var mgr: App.downloads ? App.downloads.mgr : null
    readonly property var settings: uiSettingsTools.settings
    readonly property string folder: folderField.text.trim().replace(/(.)\/+$/, "$1")
    readonly property bool folderValid: folder.length > 0 && App.tools.isLocalAbsoluteFilePathValid(folder)

    title: qsTr("Convert to mp3") + App.loc.emptyString

    // An empty `indices` converts every file of the downloads.
    function openFor(downloadIds, indices) {
        ids = (downloadIds || []).slice()
        filesIndices = (indices || []).slice()
        if (!ids.length)
            return
        const info = App.downloads && App.downloads.infos ? App.downloads.infos.info(ids[0]) : null
        folderField.text = settings.mp3ConverterDestinationDir || (info ? info.destinationPath : "")
        constantBox.checked = settings.mp3ConverterConstantBitrateEnabled
        bitrate.currentIndex = Math.max(0, bitrate.constantBitrate
            ? bitrate.constantValues.indexOf(settings.mp3ConverterConstantBitrate)
            : bitrate.ranges.findIndex(r => r[0] === settings.mp3ConverterVariableMinBitrate
                                            && r[1] === settings.mp3ConverterVariableMaxBitrate))
        open()
    }

    function convert() {
        if (!mgr || !folderValid || !ids.length)
            return
        const choice = bitrate.model[Math.max(0, bitrate.currentIndex)]
        const min = bitrate.constantBitrate ? choice.value : choice.min
        const max = bitrate.constantBitrate ? choice.value : choice.max
        settings.mp3ConverterDestinationDir = folder
        settings.mp3ConverterConstantBitrateEnabled = bitrate.constantBitrate
        if (bitrate.constantBitrate) {
            settings.mp3ConverterConstantBitrate = min
        } else {
            settings.mp3ConverterVariableMinBitrate = min
            settings.mp3ConverterVariableMaxBitrate = max
        }
        mgr.convertFilesToMp3(ids, filesIndices, folder, min, max)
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
        BaseCheckBox {
            id: constantBox
            objectName: "constantBitrate"
            text: qsTr("Constant bitrate") + App.loc.emptyString
        }
        RowLayout {
            spacing: 6 * appWindow.zoom
            BaseLabel { text: qsTr("Bitrate:") + App.loc.emptyString }
            BitrateComboBox {
                id: bitrate
                objectName: "bitrate"
                constantBitrate: constantBox.checked
                Layout.preferredWidth: 260 * appWindow.zoom
            }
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
