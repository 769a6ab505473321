import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"
import "../Plugins/PluginsTexts.js" as Texts

// One installed add-on: icon, name, version badge, menu, update state, description, error.
Item {
    id: root
    property var page: null
    property string uuid
    property string name
    property string description
    property string version
    property string error
    property url icon
    // The runtime the add-on misses, shown beside what to install.
    property url missingComponentIcon
    property bool supportsAutoUpdate: false
    property bool autoUpdateDisabled: false
    property bool updating: false
    property int updateProgress: -1
    readonly property bool v2: appWindow.uiver === 2
    readonly property var updateMgr: page ? page.updateMgr : null
    property bool checkUpdateThisLaunchedByUser: false
    property string updateResult
    property bool updateFailed: false
    readonly property bool checkUpdateLaunchedByUser: checkUpdateThisLaunchedByUser || (!!page && page.checkUpdateAllLaunchedByUser)
    readonly property color errorColor: v2 ? appWindow.theme_v2.danger : appWindow.theme.errorMessage

    objectName: "pluginItem_" + uuid
    implicitHeight: row.implicitHeight

    Connections {
        target: root.updateMgr
        ignoreUnknownSignals: true
        function onUpdatePluginResult(uuid, error, isNoUpdatesFound) {
            if (uuid !== root.uuid || !root.checkUpdateLaunchedByUser)
                return;
            root.checkUpdateThisLaunchedByUser = false;
            root.updateResult = Texts.updateResultText(error, isNoUpdatesFound, qsTr("No updates found"));
            root.updateFailed = error !== "";
        }
    }

    RowLayout {
        id: row
        width: parent.width
        spacing: 12 * appWindow.zoom

        Image {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 40 * appWindow.zoom
            Layout.preferredHeight: 40 * appWindow.zoom
            sourceSize: Qt.size(40 * appWindow.zoom, 40 * appWindow.zoom)
            source: root.icon.toString() !== "" ? root.icon : Qt.resolvedUrl("plugin.svg")
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4 * appWindow.zoom

            RowLayout {
                spacing: 8 * appWindow.zoom
                BaseLabel {
                    objectName: "pluginName"
                    text: root.name
                    textFormat: Text.PlainText
                    font.pixelSize: 18 * appWindow.fontZoom
                    font.weight: Font.DemiBold
                }
                Rectangle {
                    objectName: "pluginVersionBadge"
                    radius: 3 * appWindow.zoom
                    color: root.v2 ? appWindow.theme_v2.bg300 : appWindow.theme.border
                    implicitWidth: versionLabel.implicitWidth + 10 * appWindow.zoom
                    implicitHeight: versionLabel.implicitHeight + 4 * appWindow.zoom
                    BaseLabel {
                        id: versionLabel
                        anchors.centerIn: parent
                        text: root.version
                        textFormat: Text.PlainText
                        font.pixelSize: 11 * appWindow.fontZoom
                    }
                }
                GearButton {
                    objectName: "pluginMenuButton"
                    Accessible.role: Accessible.Button
                    Accessible.name: qsTr("%1 menu").arg(root.name) + App.loc.emptyString
                    Accessible.onPressAction: menu.popup()
                    onClicked: menu.popup()
                    BaseContextMenu {
                        id: menu
                        BaseContextMenuItem {
                            objectName: "allowAutoUpdatesItem"
                            text: qsTr("Allow automatic updates") + App.loc.emptyString
                            checkable: true
                            enabled: root.supportsAutoUpdate
                            checked: root.supportsAutoUpdate && !root.autoUpdateDisabled
                            onToggled: if (root.updateMgr) root.updateMgr.disableAutoUpdate(root.uuid, !checked)
                        }
                        BaseContextMenuItem {
                            objectName: "checkPluginUpdateItem"
                            text: qsTr("Check for updates") + App.loc.emptyString
                            enabled: root.supportsAutoUpdate
                            onTriggered: {
                                root.checkUpdateThisLaunchedByUser = true;
                                root.updateResult = "";
                                root.updateFailed = false;
                                if (root.updateMgr)
                                    root.updateMgr.update(root.uuid);
                            }
                        }
                        BaseContextMenuSeparator {}
                        BaseContextMenuItem {
                            objectName: "removePluginItem"
                            text: qsTr("Remove") + App.loc.emptyString
                            onTriggered: if (root.page) root.page.askRemove(root.uuid, root.name)
                        }
                    }
                }
                Item { Layout.fillWidth: true }
            }

            RowLayout {
                visible: root.checkUpdateLaunchedByUser && root.updating
                spacing: 8 * appWindow.zoom
                BaseLabel { text: qsTr("Updating...") + App.loc.emptyString }
                ProgressBar {
                    Layout.preferredWidth: 160 * appWindow.zoom
                    indeterminate: root.updateProgress === -1
                    from: 0
                    to: 100
                    value: Math.max(0, root.updateProgress)
                }
            }

            BaseLabel {
                objectName: "pluginUpdateResult"
                visible: !root.updating && root.updateResult !== "" && (!root.page || root.updateResult !== root.page.updateAllResult)
                text: root.updateResult
                textFormat: Text.PlainText
                color: root.updateFailed ? root.errorColor : (root.v2 ? appWindow.theme_v2.textColor : appWindow.theme.foreground)
            }

            BaseLabel {
                objectName: "pluginDescription"
                Layout.fillWidth: true
                text: root.description
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }

            RowLayout {
                visible: root.error !== ""
                spacing: 6 * appWindow.zoom
                BaseLabel { text: "\u26a0"; color: root.errorColor }
                Image {
                    objectName: "missingComponentIcon"
                    visible: root.missingComponentIcon.toString() !== ""
                    source: root.missingComponentIcon
                    sourceSize: Qt.size(24 * appWindow.zoom, 24 * appWindow.zoom)
                }
                BaseLabel {
                    objectName: "pluginError"
                    Layout.fillWidth: true
                    text: root.error
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: root.errorColor
                }
            }
        }
    }
}
