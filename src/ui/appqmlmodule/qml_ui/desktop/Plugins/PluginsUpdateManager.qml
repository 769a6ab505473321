import QtQuick
import org.veltrane.vlt 1.0
import "PluginsTexts.js" as Texts

// The dialogs of add-on updates, shown whatever page is open.
Item {
    id: root
    objectName: "PluginsUpdateManager"
    readonly property var plugins: App.plugins ? App.plugins : null
    readonly property var mgr: plugins ? plugins.mgr : null
    readonly property var updateMgr: plugins ? plugins.updateMgr : null
    readonly property var depsInstaller: plugins ? plugins.depsInstaller : null
    property string waitingComponentsInstallForUpdateDistribPath
    property string waitingComponentsInstallForUpdateUuid
    property string dialogUuid
    property string dialogPath
    // "impossible", "missing" or "permissions".
    property string dialogKind

    function pluginName(uuid) {
        return mgr ? mgr.pluginName(uuid) : "";
    }

    function show(kind, uuid, path, title, text, withCancel) {
        dialogKind = kind;
        dialogUuid = uuid;
        dialogPath = path;
        dialog.openWith(title, text, withCancel);
        if (typeof appWindow.showWindow === "function")
            appWindow.showWindow(true);
    }

    Connections {
        target: root.updateMgr
        ignoreUnknownSignals: true
        function onNewDangerousPermissionsRequired(uuid, names, descriptions) {
            const name = Texts.escapeHtml(root.pluginName(uuid));
            const head = names.length > 1
                ? qsTr("New version of %1 add-on requests dangerous permissions:").arg(name)
                : qsTr("New version of %1 add-on requests dangerous permission:").arg(name);
            const text = head + Texts.permissionsBlock(names, descriptions) + "<div>"
                + qsTr("Please install add-ons from trusted sources only.") + "<br>"
                + qsTr("Would you like to continue the installation?") + "</div>";
            root.show("permissions", uuid, "", qsTr("Warning!"), text, true);
        }
        function onNewDependenciesMissing(uuid, path, components, descriptions, webPageUrls, hasInstaller) {
            let text = qsTr("New %1 add-on requires the following software:").arg(Texts.escapeHtml(root.pluginName(uuid)))
                + Texts.componentsList(components, descriptions);
            if (!hasInstaller) {
                root.show("impossible", uuid, path, qsTr("Failed to update add-on"), text, false);
                return;
            }
            text += "<br><br>" + qsTr("Install the required software now?");
            root.show("missing", uuid, path, qsTr("Required software is missing"), text, true);
        }
    }

    Connections {
        target: root.depsInstaller
        ignoreUnknownSignals: true
        function onFinishedInstallingDeps(path, error) {
            if (!root.waitingComponentsInstallForUpdateDistribPath || path !== root.waitingComponentsInstallForUpdateDistribPath)
                return;
            const uuid = root.waitingComponentsInstallForUpdateUuid;
            root.waitingComponentsInstallForUpdateDistribPath = "";
            root.waitingComponentsInstallForUpdateUuid = "";
            if (root.updateMgr)
                root.updateMgr.installedAllNewDependencies(uuid, !error);
        }
    }

    PluginsMessageDialog {
        id: dialog
        objectName: "pluginsUpdateDialog"
        onAccepted: {
            if (!root.updateMgr)
                return;
            if (root.dialogKind === "permissions") {
                root.updateMgr.acceptAllNewPermissions(root.dialogUuid, true);
            } else if (root.dialogKind === "missing") {
                root.waitingComponentsInstallForUpdateDistribPath = root.dialogPath;
                root.waitingComponentsInstallForUpdateUuid = root.dialogUuid;
                if (root.depsInstaller)
                    root.depsInstaller.installMissingDeps(root.dialogPath);
            } else {
                root.updateMgr.installedAllNewDependencies(root.dialogUuid, false);
            }
        }
        onRejected: {
            if (!root.updateMgr)
                return;
            if (root.dialogKind === "permissions")
                root.updateMgr.acceptAllNewPermissions(root.dialogUuid, false);
            else
                root.updateMgr.installedAllNewDependencies(root.dialogUuid, false);
        }
    }
}
