import QtQuick
import QtQuick.Layouts
import QtQuick.Dialogs
import org.veltrane.vlt 1.0
import "../BaseElements"

// Export of every setting of the program to a file that "Import settings" reads back.
BaseDialog {
    id: root
    objectName: "ExportSettingsDialog"
    property string pendingFile
    readonly property string file: fileField.text.trim()

    title: qsTr("Export settings") + App.loc.emptyString

    function openFor() {
        const folder = appWindow.uiSettingsTools.settings.exportImportPath
        fileField.text = (folder.length ? folder.replace(/\/+$/, "") + "/" : "") + "settings.json"
        open()
    }

    function exportFile() {
        if (!App.exportImport || !file.length)
            return
        pendingFile = file
        appWindow.uiSettingsTools.settings.exportImportPath = App.tools.filePathPart(file)
        close()
        App.exportImport.exportSettings(pendingFile)
    }

    Connections {
        target: App.exportImport ? App.exportImport : null
        function onExportFinished(file, error) {
            if (file !== root.pendingFile)
                return
            root.pendingFile = ""
            if (error && error.hasError && typeof appWindow.importExportFailed === "function")
                appWindow.importExportFailed(qsTr("Export failed") + App.loc.emptyString,
                                             error.displayTextLong || qsTr("Unknown error") + App.loc.emptyString)
        }
    }

    onCloseClick: close()
    onReturnPressed: exportFile()

    ColumnLayout {
        Layout.preferredWidth: 480 * appWindow.zoom
        spacing: 8 * appWindow.zoom

        BaseLabel {
            dialogLabel: true
            text: qsTr("Save to:") + App.loc.emptyString
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 6 * appWindow.zoom
            BaseTextField {
                id: fileField
                objectName: "fileField"
                Layout.fillWidth: true
                focus: true
                onAccepted: root.exportFile()
            }
            BaseButton {
                text: "..."
                smallBtn: true
                onClicked: saveDialog.open()
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 6 * appWindow.zoom
            spacing: 8 * appWindow.zoom
            BaseButton {
                objectName: "okButton"
                blueBtn: true
                enabled: !!App.exportImport && root.file.length > 0
                text: qsTr("Export") + App.loc.emptyString
                onClicked: root.exportFile()
            }
            BaseButton {
                objectName: "cancelButton"
                text: qsTr("Cancel") + App.loc.emptyString
                onClicked: root.close()
            }
        }
    }

    FileDialog {
        id: saveDialog
        title: root.title
        fileMode: FileDialog.SaveFile
        nameFilters: [qsTr("Settings files (*.json)") + App.loc.emptyString]
        currentFolder: App.tools.qmlUrlFromLocalFile(appWindow.uiSettingsTools.settings.exportImportPath)
        onAccepted: fileField.text = App.tools.url(selectedFile).toLocalFile()
    }
}
