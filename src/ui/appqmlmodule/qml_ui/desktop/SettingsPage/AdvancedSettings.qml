import QtQuick
import QtQuick.Layouts
import QtQuick.Dialogs
import org.veltrane.vlt 1.0
import "../BaseElements"

// Export and import of every setting through a file, and the reset to defaults.
SettingsGroup {
    id: root
    signal exportRequested(string file)
    signal importRequested(string file)

    title: qsTr("Advanced") + App.loc.emptyString

    RowLayout {
        spacing: 8 * appWindow.zoom
        BaseButton {
            objectName: "exportSettingsButton"
            text: qsTr("Export settings...") + App.loc.emptyString
            enabled: !!App.exportImport
            onClicked: exportDialog.open()
        }
        BaseButton {
            objectName: "importSettingsButton"
            text: qsTr("Import settings...") + App.loc.emptyString
            enabled: !!App.exportImport
            onClicked: importDialog.open()
        }
        BaseButton {
            objectName: "resetSettingsButton"
            text: qsTr("Reset to defaults") + App.loc.emptyString
            enabled: (App.settings && App.settings.hasNonDefaultValues) || appWindow.uiSettingsTools.hasNonDefaultValues
            onClicked: {
                if (App.settings)
                    App.settings.resetToDefaults();
                appWindow.uiSettingsTools.resetToDefaults();
            }
        }
    }

    FileDialog {
        id: exportDialog
        title: qsTr("Export settings") + App.loc.emptyString
        fileMode: FileDialog.SaveFile
        nameFilters: [qsTr("Settings files (*.json)") + App.loc.emptyString]
        currentFolder: App.tools.qmlUrlFromLocalFile(appWindow.uiSettingsTools.settings.exportImportPath)
        onAccepted: root.exportRequested(App.tools.url(selectedFile).toLocalFile())
    }

    FileDialog {
        id: importDialog
        title: qsTr("Import settings") + App.loc.emptyString
        fileMode: FileDialog.OpenFile
        nameFilters: [qsTr("Settings files (*.json)") + App.loc.emptyString, qsTr("All files (*)") + App.loc.emptyString]
        currentFolder: App.tools.qmlUrlFromLocalFile(appWindow.uiSettingsTools.settings.exportImportPath)
        onAccepted: root.importRequested(App.tools.url(selectedFile).toLocalFile())
    }
}
