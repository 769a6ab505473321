import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"
import "../Plugins"
import "../Plugins/PluginsTexts.js" as Texts

// The add-ons page: the installed add-ons, installing one from a .vlx file,
// their updates and the runtime components they need.
Item {
    id: root
    objectName: "PluginsPage"
    readonly property string pageName: "PluginsPage"
    readonly property bool v2: appWindow.uiver === 2
    readonly property var plugins: App.plugins ? App.plugins : null
    readonly property var model: plugins ? plugins.model : null
    readonly property var mgr: plugins ? plugins.mgr : null
    readonly property var depsInstaller: plugins ? plugins.depsInstaller : null
    readonly property var updateMgr: plugins ? plugins.updateMgr : null
    readonly property bool empty: !model || model.empty
    readonly property color errorColor: v2 ? appWindow.theme_v2.danger : appWindow.theme.errorMessage
    readonly property color textColor: v2 ? appWindow.theme_v2.textColor : appWindow.theme.foreground
    property alias keyboardFocusItem: flick

    property bool checkUpdateAllLaunchedByUser: false
    property string updateAllResult
    property bool updateAllFailed: false
    property string waitingComponentsInstallForDistribPath
    // The package the open dialog is about, and what OK does.
    property string dialogPath
    property string dialogUuid
    property string dialogKind
    property int titleClicks: 0
    // AppSettings values.
    readonly property int updatePluginsAutomaticallySetting: 44
    readonly property int pluginsAllowWbCookiesSetting: 50

    function leave() {
        if (appWindow.stackView.currentItem === root)
            appWindow.stackView.pop();
    }

    function openFileDialog() {
        if (root.depsInstaller && root.depsInstaller.running)
            return;
        fileDialog.currentFolder = root.plugins ? App.tools.qmlUrlFromLocalFile(root.plugins.distribsPath) : "";
        fileDialog.open();
    }

    function installFile(path) {
        if (!path)
            return;
        if (root.plugins)
            root.plugins.distribsPath = App.tools.filePathPart(path);
        if (root.mgr)
            root.mgr.installPlugin(path);
    }

    function showDialog(kind, path, uuid, title, text, withCancel) {
        dialogKind = kind;
        dialogPath = path;
        dialogUuid = uuid;
        messageDialog.openWith(title, text, withCancel);
    }

    function askRemove(uuid, name) {
        showDialog("remove", "", uuid, name, Texts.escapeHtml(qsTr("OK to remove?")), true);
    }

    function showError(text) {
        showDialog("error", "", "", qsTr("Failed to install add-on"), Texts.escapeHtml(text), false);
    }

    Keys.onEscapePressed: leave()

    Connections {
        target: root.mgr
        ignoreUnknownSignals: true
        function onInstallerDangerousPermissions(path, names, descriptions) {
            const head = names.length > 1 ? qsTr("Add-on requests dangerous permissions:")
                                          : qsTr("Add-on requests dangerous permission:");
            const text = Texts.escapeHtml(head) + Texts.permissionsBlock(names, descriptions) + "<div>"
                + Texts.escapeHtml(qsTr("Please install add-ons from trusted sources only.")) + "<br>"
                + Texts.escapeHtml(qsTr("Would you like to continue the installation?")) + "</div>";
            root.showDialog("permissions", path, "", qsTr("Warning!"), text, true);
        }
        function onInstallerMissingComponents(pluginName, path, components, descriptions, webPageUrls, hasInstaller) {
            let text = Texts.escapeHtml(qsTr("%1 add-on requires the following software:").arg(pluginName))
                + Texts.componentsList(components, descriptions);
            if (!hasInstaller) {
                root.showDialog("error", path, "", qsTr("Failed to install add-on"), text, false);
                return;
            }
            text += "<br><br>" + Texts.escapeHtml(qsTr("Install the required software now?"));
            root.showDialog("missing", path, "", qsTr("Required software is missing"), text, true);
        }
        function onInstallerError(install, path, uuid, error) {
            if (error)
                root.showError(error);
        }
    }

    Connections {
        target: root.depsInstaller
        ignoreUnknownSignals: true
        function onFinishedInstallingDeps(path, error) {
            if (!root.waitingComponentsInstallForDistribPath || path !== root.waitingComponentsInstallForDistribPath)
                return;
            root.waitingComponentsInstallForDistribPath = "";
            if (!error && root.mgr)
                root.mgr.installPlugin(path);
        }
    }

    Connections {
        target: root.updateMgr
        ignoreUnknownSignals: true
        function onUpdateAllResult(error, isNoUpdatesFound) {
            if (!root.checkUpdateAllLaunchedByUser)
                return;
            root.checkUpdateAllLaunchedByUser = false;
            root.updateAllResult = Texts.updateResultText(error, isNoUpdatesFound, qsTr("No updates found"));
            root.updateAllFailed = error !== "";
        }
    }

    PluginsMessageDialog {
        id: messageDialog
        objectName: "pluginsPageDialog"
        onAccepted: {
            if (root.dialogKind === "permissions" && root.mgr) {
                root.mgr.acceptDangerousPermissions(root.dialogPath, true);
            } else if (root.dialogKind === "missing" && root.depsInstaller) {
                root.waitingComponentsInstallForDistribPath = root.dialogPath;
                root.depsInstaller.installMissingDeps(root.dialogPath);
            } else if (root.dialogKind === "remove" && root.mgr) {
                root.mgr.uninstallPlugin(root.dialogUuid);
            }
        }
        onRejected: {
            if (root.dialogKind === "permissions" && root.mgr)
                root.mgr.acceptDangerousPermissions(root.dialogPath, false);
        }
    }

    FileDialog {
        id: fileDialog
        title: qsTr("Install add-on from file...") + App.loc.emptyString
        acceptLabel: qsTr("Install") + App.loc.emptyString
        rejectLabel: qsTr("Cancel") + App.loc.emptyString
        nameFilters: [qsTr("%1 add-ons files").arg(App.shortDisplayName) + " (*.vlx)"]
        onAccepted: root.installFile(App.tools ? App.tools.url(selectedFile).toLocalFile() : "")
    }

    Timer {
        id: titleClicksTimer
        interval: 1000
        onTriggered: root.titleClicks = 0
    }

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
            objectName: "pluginsBackButton"
            text: qsTr("Back") + App.loc.emptyString
            onClicked: root.leave()
        }
        Item { Layout.fillWidth: true }
    }

    Flickable {
        id: flick
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        x: 16 * appWindow.zoom
        width: parent.width - 2 * x
        clip: true
        focus: true
        contentHeight: column.implicitHeight + 20 * appWindow.zoom
        Keys.onEscapePressed: root.leave()
        ScrollBar.vertical: BaseScrollBar {}

        ColumnLayout {
            id: column
            width: flick.width
            spacing: 14 * appWindow.zoom

            // The runtime component installed last, or being installed.
            ColumnLayout {
                objectName: "recentDependency"
                visible: !!root.depsInstaller && root.depsInstaller.componentName !== ""
                         && (root.depsInstaller.running || root.depsInstaller.error !== "")
                spacing: 6 * appWindow.zoom
                BaseLabel {
                    text: qsTr("Recently installed dependency") + App.loc.emptyString
                    font.weight: Font.DemiBold
                }
                RowLayout {
                    spacing: 10 * appWindow.zoom
                    Image {
                        visible: !!root.depsInstaller && root.depsInstaller.componentIconUrl.toString() !== ""
                        source: root.depsInstaller ? root.depsInstaller.componentIconUrl : ""
                        sourceSize: Qt.size(32 * appWindow.zoom, 32 * appWindow.zoom)
                    }
                    ColumnLayout {
                        BaseLabel {
                            objectName: "dependencyName"
                            text: root.depsInstaller ? root.depsInstaller.componentName : ""
                            textFormat: Text.PlainText
                            font.bold: true
                        }
                        BaseLabel {
                            objectName: "dependencyState"
                            textFormat: Text.PlainText
                            color: root.depsInstaller && !root.depsInstaller.running && root.depsInstaller.error !== ""
                                   ? root.errorColor : root.textColor
                            text: {
                                const d = root.depsInstaller;
                                if (!d)
                                    return "";
                                if (d.running)
                                    return d.stage;
                                if (d.error !== "")
                                    return "\u26a0 " + d.error;
                                return qsTr("Installed.") + App.loc.emptyString;
                            }
                        }
                        ProgressBar {
                            visible: !!root.depsInstaller && root.depsInstaller.running
                            Layout.preferredWidth: 200 * appWindow.zoom
                            indeterminate: !root.depsInstaller || root.depsInstaller.progress === -1
                            from: 0
                            to: 100
                            value: root.depsInstaller ? Math.max(0, root.depsInstaller.progress) : 0
                        }
                    }
                }
            }

            RowLayout {
                spacing: 10 * appWindow.zoom
                BaseLabel {
                    objectName: "pluginsTitle"
                    text: qsTr("Add-ons") + App.loc.emptyString
                    font.pixelSize: (root.v2 ? 20 : 22) * appWindow.fontZoom
                    font.weight: Font.DemiBold
                    MouseArea {
                        anchors.fill: parent
                        pressAndHoldInterval: 10000
                        onPressAndHold: if (root.plugins) root.plugins.showDeveloperUi = true
                        onClicked: {
                            root.titleClicks += 1;
                            titleClicksTimer.restart();
                            if (root.titleClicks >= 10 && root.plugins) {
                                root.titleClicks = 0;
                                root.plugins.showDeveloperUi = true;
                            }
                        }
                    }
                }
                GearButton {
                    objectName: "pluginsMenuButton"
                    Accessible.role: Accessible.Button
                    Accessible.name: qsTr("Add-ons menu") + App.loc.emptyString
                    Accessible.onPressAction: pageMenu.popup()
                    onClicked: pageMenu.popup()
                    BaseContextMenu {
                        id: pageMenu
                        objectName: "pluginsPageMenu"
                        BaseContextMenuItem {
                            objectName: "checkUpdatesItem"
                            text: qsTr("Check for updates") + App.loc.emptyString
                            enabled: !!root.model && root.model.atLeast1PluginSupportsAutoUpdate && !!root.updateMgr
                            onTriggered: {
                                root.checkUpdateAllLaunchedByUser = true;
                                root.updateAllResult = "";
                                root.updateAllFailed = false;
                                root.updateMgr.updateAll();
                            }
                        }
                        BaseContextMenuSeparator {}
                        BaseContextMenuItem {
                            objectName: "installFromFileItem"
                            text: qsTr("Install add-on from file...") + App.loc.emptyString
                            enabled: !root.depsInstaller || !root.depsInstaller.running
                            onTriggered: root.openFileDialog()
                        }
                        BaseContextMenuSeparator {}
                        BaseContextMenuItem {
                            objectName: "updateAutomaticallyItem"
                            text: qsTr("Update add-ons automatically") + App.loc.emptyString
                            checkable: true
                            checked: App.settings && App.settings.app
                                     ? App.settings.app.value(root.updatePluginsAutomaticallySetting) !== "0" : true
                            onToggled: if (App.settings && App.settings.app)
                                           App.settings.app.setValue(root.updatePluginsAutomaticallySetting, checked ? "1" : "0")
                        }
                        BaseContextMenuItem {
                            objectName: "resetAutoUpdatesItem"
                            text: qsTr("Reset all add-ons to update automatically") + App.loc.emptyString
                            enabled: !!root.updateMgr && root.updateMgr.hasPluginsWithDisabledAutoUpdate
                            onTriggered: root.updateMgr.resetAllPluginsToUpdateAutomatically()
                        }
                        BaseContextMenuSeparator {}
                        BaseContextMenuItem {
                            objectName: "allowCookiesItem"
                            text: qsTr("Allow add-ons to use web browser cookies") + App.loc.emptyString
                            checkable: true
                            checked: App.settings && App.settings.app
                                     ? App.settings.app.value(root.pluginsAllowWbCookiesSetting) === "1" : false
                            onToggled: if (App.settings && App.settings.app)
                                           App.settings.app.setValue(root.pluginsAllowWbCookiesSetting, checked ? "1" : "0")
                        }
                    }
                }
                RowLayout {
                    visible: root.checkUpdateAllLaunchedByUser && !!root.updateMgr && root.updateMgr.updatingAll
                    BaseLabel { text: qsTr("Updating installed add-ons...") + App.loc.emptyString }
                    ProgressBar { indeterminate: true; Layout.preferredWidth: 120 * appWindow.zoom }
                }
                BaseLabel {
                    objectName: "updateAllResult"
                    visible: !(root.checkUpdateAllLaunchedByUser && !!root.updateMgr && root.updateMgr.updatingAll)
                             && root.updateAllResult !== ""
                    text: root.updateAllResult
                    textFormat: Text.PlainText
                    color: root.updateAllFailed ? root.errorColor : root.textColor
                }
                Item { Layout.fillWidth: true }
            }

            ColumnLayout {
                objectName: "developerOptions"
                visible: !!root.plugins && root.plugins.showDeveloperUi
                spacing: 6 * appWindow.zoom
                BaseLabel { text: qsTr("Developer options") + App.loc.emptyString; font.bold: true }
                RowLayout {
                    BaseCheckBox {
                        text: qsTr("Allow unsigned add-ons to access external directories") + App.loc.emptyString
                        checked: !!root.plugins && root.plugins.devAllowedPathsIgnoreSign
                        onClicked: if (root.plugins) root.plugins.devAllowedPathsIgnoreSign = checked
                    }
                    BaseLabel { text: "*"; color: "red" }
                }
                RowLayout {
                    BaseLabel { text: "*"; color: "red" }
                    BaseLabel { text: qsTr("Restart is required") + App.loc.emptyString }
                }
                BaseHyperLabel {
                    text: qsTr("Hide developer options") + App.loc.emptyString
                    onClicked: if (root.plugins) root.plugins.showDeveloperUi = false
                }
            }

            // With nothing installed: the promoted add-on and the install button.
            ColumnLayout {
                objectName: "promotedAddon"
                visible: root.empty
                spacing: 10 * appWindow.zoom
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: promoted.implicitHeight + 24 * appWindow.zoom
                    radius: 6 * appWindow.zoom
                    color: "transparent"
                    border.color: root.v2 ? appWindow.theme_v2.outlineBorderColor : appWindow.theme.border
                    ColumnLayout {
                        id: promoted
                        x: 12 * appWindow.zoom
                        y: 12 * appWindow.zoom
                        width: parent.width - 24 * appWindow.zoom
                        RowLayout {
                            BaseLabel {
                                text: root.plugins ? root.plugins.promotedAddonName : ""
                                textFormat: Text.PlainText
                                font.pixelSize: 18 * appWindow.fontZoom
                                font.weight: Font.DemiBold
                            }
                            BaseLabel {
                                text: qsTr("not installed") + App.loc.emptyString
                                font.pixelSize: 11 * appWindow.fontZoom
                                color: root.v2 ? appWindow.theme_v2.bg700 : appWindow.theme.emptyListText
                            }
                        }
                        BaseHyperLabel {
                            readonly property string site: root.plugins ? root.plugins.promotedAddonUrl.toString() : ""
                            objectName: "promotedAddonLink"
                            text: qsTr("Download the addon at %1").arg(site) + App.loc.emptyString
                            url: site
                        }
                    }
                }
                BaseLabel {
                    text: qsTr("Downloaded the .vlx file? Install the add-on from it.") + App.loc.emptyString
                }
                BaseButton {
                    objectName: "installFromFileButton"
                    blueBtn: true
                    enabled: !root.depsInstaller || !root.depsInstaller.running
                    text: qsTr("Install from file") + App.loc.emptyString
                    onClicked: root.openFileDialog()
                }
            }

            Column {
                objectName: "pluginsList"
                visible: !root.empty
                Layout.fillWidth: true
                spacing: 20 * appWindow.zoom
                Repeater {
                    model: root.empty ? null : root.model
                    delegate: PluginsListItem {
                        width: column.width
                        page: root
                        uuid: model.uuid
                        name: model.name
                        description: model.description
                        version: model.version
                        error: model.error
                        icon: model.icon
                        missingComponentIcon: model.missingComponentIcon
                        supportsAutoUpdate: model.supportsAutoUpdate
                        autoUpdateDisabled: model.autoUpdateDisabled
                        updating: model.updating
                        updateProgress: model.updateProgress
                    }
                }
            }

            BaseHyperLabel {
                objectName: "learnMoreLink"
                text: qsTr("Learn more about %1 add-ons").arg(App.shortDisplayName) + App.loc.emptyString
                url: root.plugins ? root.plugins.addonsPageUrl.toString() : ""
            }

            RowLayout {
                objectName: "helpLine"
                visible: root.empty
                BaseLabel { text: qsTr("Need help installing?") + App.loc.emptyString }
                BaseHyperLabel {
                    text: qsTr("Contact support.") + App.loc.emptyString
                    onClicked: appWindow.uicore.contactSupport()
                }
            }
        }
    }
}
