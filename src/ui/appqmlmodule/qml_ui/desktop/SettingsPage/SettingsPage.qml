import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"
import "../Dialogs"

// The preferences page. Each input is stored as soon as it is valid; while one
// is not, leaving the page shows "Invalid settings" and the page stays.
Item {
    id: root
    objectName: "SettingsPage"
    readonly property string pageName: "SettingsPage"
    property bool forceAntivirusBlock: false
    readonly property bool v2: appWindow.uiver === 2
    readonly property var groups: content.item ? content.item.groups : []
    readonly property bool hasInvalidInput: groups.some(g => g.invalid)
    property alias keyboardFocusItem: flick
    property string pendingFile
    property bool pendingImport: false
    // The section last jumped to, until the user scrolls: the last sections
    // cannot come to the top of the view.
    property var pickedGroup: null
    // The section marked in the sidebar: the picked one, else the one at the top of the view.
    readonly property var currentGroup: {
        if (pickedGroup)
            return pickedGroup;
        const top = flick.contentY + 24 * appWindow.zoom;
        let found = null;
        for (const g of groups) {
            if (g.visible && (found === null || groupY(g) <= top))
                found = g;
        }
        return found;
    }

    // A group's place in the page's column; the torrent group sits in a loader.
    function groupY(group) {
        return group.parent && group.parent !== content.item ? group.parent.y + group.y : group.y;
    }

    function showGroup(group) {
        if (!group)
            return;
        const maxY = Math.max(0, flick.contentHeight - flick.height);
        flick.contentY = Math.min(groupY(group), maxY);
        pickedGroup = group;
    }

    function archiveFinished(ok, file) {
        resultDialog.failed = !ok;
        resultDialog.title = ok ? appWindow.displayName : qsTr("Saving failed") + App.loc.emptyString;
        resultDialog.text = ok ? qsTr("The ZIP file has been saved.") + App.loc.emptyString
                               : qsTr("The ZIP file could not be written.") + App.loc.emptyString;
        resultDialog.open();
    }

    // Leaves for the downloads page; false, with the message, while an input is invalid.
    function tryLeave() {
        if (hasInvalidInput) {
            invalidDialog.open();
            return false;
        }
        if (appWindow.stackView.currentItem === root)
            appWindow.stackView.pop();
        return true;
    }

    function exportSettingsTo(file) {
        if (!App.exportImport || !file)
            return;
        pendingFile = file;
        pendingImport = false;
        App.exportImport.exportSettings(file);
    }

    function importSettingsFrom(file) {
        if (!App.exportImport || !file)
            return;
        pendingFile = file;
        pendingImport = true;
        App.exportImport.importSettings(file);
    }

    function finished(file, error, wasImport) {
        if (file !== pendingFile || wasImport !== pendingImport)
            return;
        pendingFile = "";
        // The error lives only while the signal is delivered: keep its text.
        const failed = !!error && error.hasError;
        const text = failed ? (error.displayTextLong || qsTr("Unknown error") + App.loc.emptyString) : "";
        if (failed) {
            resultDialog.title = wasImport ? qsTr("Import failed") + App.loc.emptyString
                                           : qsTr("Export failed") + App.loc.emptyString;
            resultDialog.text = text;
        } else {
            resultDialog.title = appWindow.displayName;
            resultDialog.text = wasImport ? qsTr("Settings imported successfully.") + App.loc.emptyString
                                          : qsTr("Settings exported successfully.") + App.loc.emptyString;
            if (wasImport) {
                // Every input reads the imported values afresh.
                content.active = false;
                content.active = true;
            }
        }
        resultDialog.failed = failed;
        resultDialog.open();
    }

    Connections {
        target: App.exportImport ? App.exportImport : null
        function onExportFinished(file, error) { root.finished(file, error, false); }
        function onImportFinished(file, error) { root.finished(file, error, true); }
    }

    Keys.onEscapePressed: root.tryLeave()

    Rectangle {
        anchors.fill: parent
        color: root.v2 ? appWindow.theme_v2.bgColor : appWindow.theme.background
    }

    RowLayout {
        id: header
        x: 16 * appWindow.zoom
        width: parent.width - 2 * x
        height: 48 * appWindow.zoom
        spacing: 12 * appWindow.zoom

        BaseButton {
            objectName: "settingsBackButton"
            text: qsTr("Back") + App.loc.emptyString
            onClicked: root.tryLeave()
        }
        BaseLabel {
            objectName: "settingsTitle"
            text: qsTr("Preferences") + App.loc.emptyString
            font.pixelSize: (root.v2 ? 20 : 22) * appWindow.fontZoom
            font.weight: Font.DemiBold
            Layout.fillWidth: true
        }
    }

    Rectangle {
        anchors.top: header.bottom
        width: parent.width
        height: 1 * appWindow.zoom
        color: root.v2 ? appWindow.theme_v2.bg300 : appWindow.theme.settingsLine
    }

    // The sections, for a jump to one of them.
    Rectangle {
        id: sidebar
        objectName: "settingsSidebar"
        anchors.top: header.bottom
        anchors.topMargin: 1 * appWindow.zoom
        anchors.bottom: parent.bottom
        width: 200 * appWindow.zoom
        color: root.v2 ? appWindow.theme_v2.bg200 : appWindow.theme.dialogBackground

        Column {
            y: 8 * appWindow.zoom
            width: parent.width
            Repeater {
                model: root.groups.filter(g => g.visible)
                Rectangle {
                    id: entry
                    readonly property bool current: root.currentGroup === modelData
                    objectName: "settingsSection_" + index
                    width: sidebar.width
                    height: 32 * appWindow.zoom
                    color: current ? (root.v2 ? appWindow.theme_v2.hightlightBgColor : appWindow.theme.menuHighlight)
                                   : "transparent"
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.title
                    Accessible.onPressAction: root.showGroup(modelData)

                    BaseLabel {
                        x: 16 * appWindow.zoom
                        width: parent.width - x - 8 * appWindow.zoom
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.title
                        elide: Text.ElideRight
                        font.weight: entry.current ? Font.DemiBold : (root.v2 ? appWindow.theme_v2.fontWeight : Font.Normal)
                        color: root.v2 ? appWindow.theme_v2.textColor : appWindow.theme.settingsItem
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.showGroup(modelData)
                    }
                }
            }
        }
    }

    Flickable {
        id: flick
        objectName: "settingsFlick"
        anchors.top: header.bottom
        anchors.topMargin: 8 * appWindow.zoom
        anchors.bottom: parent.bottom
        anchors.left: sidebar.right
        anchors.right: parent.right
        clip: true
        focus: true
        contentHeight: content.height + 24 * appWindow.zoom
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: BaseScrollBar {
            onPressedChanged: if (pressed) root.pickedGroup = null
        }
        onMovementStarted: root.pickedGroup = null
        Keys.onEscapePressed: root.tryLeave()

        Loader {
            id: content
            x: 16 * appWindow.zoom
            width: flick.width - 2 * x
            sourceComponent: ColumnLayout {
                readonly property var groups: [general, update, language, downloads, browsers, connection, traffic, scheduler,
                                               notifications, antivirus, integration].concat(bt.item ? [bt.item] : [])
                                              .concat([remoteAccess, ui, troubleshooting, advanced])
                readonly property var antivirusGroup: antivirus
                spacing: 16 * appWindow.zoom
                GeneralSettings { id: general }
                UpdateSettings { id: update }
                LanguageSettings { id: language }
                DownloadsSettings { id: downloads }
                BrowserIntegrationSettings { id: browsers }
                ConnectionSettings { id: connection }
                TrafficLimitsSettings { id: traffic }
                SchedulerSettings { id: scheduler }
                NotificationsSettings { id: notifications }
                AntivirusSettings { id: antivirus }
                IntegrationSettings { id: integration }
                Loader {
                    id: bt
                    readonly property string file: "bt/desktop/BtSettings.qml"
                    Layout.fillWidth: true
                    active: appWindow.btSupported && typeof qmlShellFiles !== "undefined" && qmlShellFiles.indexOf(file) >= 0
                    source: active ? "qrc:/qml_ui/" + file : ""
                }
                RemoteAccessSettings { id: remoteAccess }
                InterfaceSettings { id: ui }
                TroubleshootingSettings {
                    id: troubleshooting
                    onArchiveFinished: (ok, file) => root.archiveFinished(ok, file)
                }
                AdvancedSettings {
                    id: advanced
                    onExportRequested: (file) => root.exportSettingsTo(file)
                    onImportRequested: (file) => root.importSettingsFrom(file)
                }
            }
            // Opened from the virus check's "no antivirus" dialog.
            onLoaded: if (root.forceAntivirusBlock) Qt.callLater(() => root.showGroup(item.antivirusGroup))
        }
    }

    AppMessageDialog {
        id: invalidDialog
        objectName: "invalidSettingsDialog"
        title: qsTr("Invalid settings") + App.loc.emptyString
        text: qsTr("Some settings are invalid. Correct the marked fields before leaving the page.") + App.loc.emptyString
    }

    AppMessageDialog {
        id: resultDialog
        objectName: "settingsResultDialog"
        property bool failed: false
    }
}
