import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// Import of a list of URLs, of downloads or of settings from a file. A file
// the service refuses opens the failure dialog with its error text.
BaseDialog {
    id: root
    objectName: "ImportDialog"
    // "importListOfUrlsFromFile", "importDownloads" or "importSettings".
    property string mode: "importDownloads"
    property string pendingFile
    property string pendingMode
    readonly property string file: fileField.text.trim()
    readonly property bool urlsMode: mode === "importListOfUrlsFromFile"
    readonly property bool serviceAvailable: urlsMode ? typeof App.importListOfUrlsFromFile === "function"
                                                      : !!App.exportImport

    title: (urlsMode ? qsTr("Paste urls from file")
                     : mode === "importSettings" ? qsTr("Import settings") : qsTr("Import downloads"))
           + App.loc.emptyString

    function openFor(importMode) {
        mode = importMode
        fileField.text = ""
        open()
    }

    function failureTitle() {
        return qsTr("Import failed") + App.loc.emptyString
    }

    function importFile() {
        if (!file.length || !serviceAvailable)
            return
        pendingFile = file
        pendingMode = mode
        appWindow.uiSettingsTools.settings.exportImportPath = App.tools.filePathPart(file)
        close()
        if (urlsMode)
            App.importListOfUrlsFromFile(file)
        else if (mode === "importSettings")
            App.exportImport.importSettings(file)
        else
            App.exportImport.importDownloads(file)
    }

    function finished(file, text, urls) {
        if (file !== pendingFile || urls !== (pendingMode === "importListOfUrlsFromFile"))
            return
        pendingFile = ""
        if (text.length && typeof appWindow.importExportFailed === "function")
            appWindow.importExportFailed(failureTitle(), text)
    }

    Connections {
        target: App.exportImport ? App.exportImport : null
        // The error lives only while the signal is delivered: its text is taken at once.
        function onImportFinished(file, error) {
            root.finished(file, error && error.hasError
                          ? (error.displayTextLong || qsTr("Unknown error") + App.loc.emptyString) : "", false)
        }
    }
    Connections {
        target: App
        ignoreUnknownSignals: true
        function onImportListOfUrlsFromFileFailed(file, errDesc) {
            root.finished(file, errDesc || qsTr("Unknown error") + App.loc.emptyString, true)
        }
    }

    onCloseClick: close()
    onReturnPressed: importFile()

    ColumnLayout {
        Layout.preferredWidth: 480 * appWindow.zoom
        spacing: 8 * appWindow.zoom

        BaseLabel {
            dialogLabel: true
            text: qsTr("File:") + App.loc.emptyString
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 6 * appWindow.zoom
            BaseTextField {
                id: fileField
                objectName: "fileField"
                Layout.fillWidth: true
                focus: true
                onAccepted: root.importFile()
            }
            PickFileButton {
                dialogTitle: root.title
                nameFilters: root.urlsMode ? [qsTr("Text files (*.txt)") + App.loc.emptyString, qsTr("All files (*)") + App.loc.emptyString]
                                           : [qsTr("JSON files (*.json)") + App.loc.emptyString, qsTr("All files (*)") + App.loc.emptyString]
                currentFolder: App.tools.qmlUrlFromLocalFile(appWindow.uiSettingsTools.settings.exportImportPath)
                onPicked: path => fileField.text = path
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 6 * appWindow.zoom
            spacing: 8 * appWindow.zoom
            BaseButton {
                objectName: "okButton"
                blueBtn: true
                enabled: root.file.length > 0 && root.serviceAvailable
                text: qsTr("Import") + App.loc.emptyString
                onClicked: root.importFile()
            }
            BaseButton {
                objectName: "cancelButton"
                text: qsTr("Cancel") + App.loc.emptyString
                onClicked: root.close()
            }
        }
    }
}
