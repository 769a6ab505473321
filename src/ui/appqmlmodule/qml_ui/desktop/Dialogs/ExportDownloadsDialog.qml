import QtQuick
import QtQuick.Layouts
import QtQuick.Dialogs
import org.veltrane.vlt 1.0
import "../BaseElements"

// Export of all or of some downloads: the program's own format, a list of
// URLs or a CSV table with the chosen columns.
BaseDialog {
    id: root
    objectName: "ExportDownloadsDialog"
    // Empty for all downloads.
    property var ids: []
    property string pendingFile
    readonly property string file: fileField.text.trim()
    readonly property int format: formatCombo.currentValue === undefined ? 0 : formatCombo.currentValue
    readonly property int csvFields: (urlColumn.checked ? 1 : 0) | (fileColumn.checked ? 2 : 0)
                                     | (dateColumn.checked ? 4 : 0) | (sizeColumn.checked ? 8 : 0)
                                     | (webPageColumn.checked ? 16 : 0)
    readonly property bool canExport: !!App.exportImport && file.length > 0
                                      && (format !== formatCombo.exportCsv || csvFields !== 0)

    title: (ids.length ? qsTr("Export selected downloads") : qsTr("Export all downloads")) + App.loc.emptyString

    // "all", or a list of download ids.
    function openFor(what) {
        ids = Array.isArray(what) ? what.slice() : []
        formatCombo.currentIndex = 0
        fileField.text = defaultFile()
        open()
    }

    function suffix() {
        return format === formatCombo.exportListOfUrls ? ".txt" : format === formatCombo.exportCsv ? ".csv" : ".json"
    }

    function defaultFile() {
        const folder = appWindow.uiSettingsTools.settings.exportImportPath
        return (folder.length ? folder.replace(/\/+$/, "") + "/" : "") + "downloads" + suffix()
    }

    function exportFile() {
        if (!canExport)
            return
        pendingFile = file
        appWindow.uiSettingsTools.settings.exportImportPath = App.tools.filePathPart(file)
        const finishedOnly = finishedOnlyCheck.checked
        close()
        if (format === formatCombo.exportListOfUrls)
            App.exportImport.exportDownloadsAsListOfUrls(ids, finishedOnly, pendingFile)
        else if (format === formatCombo.exportCsv)
            App.exportImport.exportDownloadsToCsv(ids, csvFields, finishedOnly, pendingFile)
        else
            App.exportImport.exportDownloads(ids, finishedOnly, pendingFile)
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

        RowLayout {
            spacing: 8 * appWindow.zoom
            BaseLabel {
                dialogLabel: true
                text: qsTr("Format:") + App.loc.emptyString
            }
            ExportDownloadsTypeCombobox {
                id: formatCombo
                objectName: "formatCombo"
                Layout.preferredWidth: 200 * appWindow.zoom
                onActivated: {
                    // A name of the last format follows the new one.
                    fileField.text = fileField.text.replace(/\.(json|txt|csv)$/, root.suffix())
                }
            }
        }

        BaseCheckBox {
            id: finishedOnlyCheck
            objectName: "finishedOnlyCheck"
            text: qsTr("Export only finished downloads") + App.loc.emptyString
        }

        Flow {
            Layout.fillWidth: true
            visible: root.format === formatCombo.exportCsv
            spacing: 12 * appWindow.zoom
            BaseCheckBox { id: urlColumn; objectName: "csvUrl"; checked: true; text: qsTr("URL") + App.loc.emptyString }
            BaseCheckBox { id: fileColumn; objectName: "csvFile"; checked: true; text: qsTr("File") + App.loc.emptyString }
            BaseCheckBox { id: dateColumn; objectName: "csvDate"; checked: true; text: qsTr("Date") + App.loc.emptyString }
            BaseCheckBox { id: sizeColumn; objectName: "csvSize"; checked: true; text: qsTr("Size") + App.loc.emptyString }
            BaseCheckBox { id: webPageColumn; objectName: "csvWebPage"; text: qsTr("Web page") + App.loc.emptyString }
        }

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
                enabled: root.canExport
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
        currentFolder: App.tools.qmlUrlFromLocalFile(appWindow.uiSettingsTools.settings.exportImportPath)
        onAccepted: fileField.text = App.tools.url(selectedFile).toLocalFile()
    }
}
