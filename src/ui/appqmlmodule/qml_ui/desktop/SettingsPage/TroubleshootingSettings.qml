import QtQuick
import QtQuick.Layouts
import QtQuick.Dialogs
import org.veltrane.vlt 1.0
import "../BaseElements"

// What a problem report needs: the log switches, which take effect at the
// next start, and a ZIP of the logs or of the whole data folder.
SettingsGroup {
    id: root
    // Bumped after each switch: the values live in a file, not in properties.
    property int revision: 0
    signal archiveFinished(bool ok, string file)

    objectName: "troubleshootingSettings"
    title: qsTr("Troubleshooting") + App.loc.emptyString

    function archive(file, logsOnly) {
        const ok = App.archiveAppDataFolder(file, logsOnly);
        root.archiveFinished(ok, file);
    }

    BaseCheckBox {
        objectName: "logDisabled"
        text: qsTr("Turn the log off") + App.loc.emptyString
        checked: root.revision >= 0 && App.isLogDisabled()
        onClicked: { App.setLogDisabled(checked); root.revision++; }
    }
    BaseCheckBox {
        objectName: "logDebug"
        enabled: root.revision >= 0 && !App.isLogDisabled()
        text: qsTr("Write debugging details into the log") + App.loc.emptyString
        checked: root.revision >= 0 && App.isLogVerbocityLevelDebug()
        onClicked: { App.setLogVerbocityLevelDebug(checked); root.revision++; }
    }
    BaseCheckBox {
        objectName: "logDownloadsManagement"
        enabled: root.revision >= 0 && !App.isLogDisabled()
        text: qsTr("Log how downloads are queued and started") + App.loc.emptyString
        checked: root.revision >= 0 && App.isDownloadsManagementLoggingEnabled()
        onClicked: { App.setDownloadsManagementLoggingEnabled(checked); root.revision++; }
    }
    BaseCheckBox {
        objectName: "logTorrentAlerts"
        visible: appWindow.btSupported
        enabled: root.revision >= 0 && !App.isLogDisabled()
        text: qsTr("Log the torrent engine's alerts") + App.loc.emptyString
        checked: root.revision >= 0 && App.isLtAlertsLoggingEnabled()
        onClicked: { App.setLtAlertsLoggingEnabled(checked); root.revision++; }
    }
    BaseLabel {
        text: qsTr("Changes to the log take effect the next time %1 starts.").arg(App.displayName) + App.loc.emptyString
        color: appWindow.uiver === 2 ? appWindow.theme_v2.placeholderTextColor : appWindow.theme.placeholder
    }

    RowLayout {
        Layout.topMargin: 4 * appWindow.zoom
        spacing: 8 * appWindow.zoom
        BaseButton {
            objectName: "archiveLogsButton"
            text: qsTr("Save the logs as a ZIP file...") + App.loc.emptyString
            onClicked: { saveDialog.logsOnly = true; saveDialog.open(); }
        }
        BaseButton {
            objectName: "archiveDataButton"
            text: qsTr("Save the whole data folder as a ZIP file...") + App.loc.emptyString
            onClicked: { saveDialog.logsOnly = false; saveDialog.open(); }
        }
    }

    FileDialog {
        id: saveDialog
        property bool logsOnly: true
        title: (logsOnly ? qsTr("Save the logs") : qsTr("Save the data folder")) + App.loc.emptyString
        fileMode: FileDialog.SaveFile
        defaultSuffix: "zip"
        nameFilters: [qsTr("ZIP files (*.zip)") + App.loc.emptyString]
        onAccepted: root.archive(selectedFile.toString(), logsOnly)
    }
}
