import QtQuick
import org.veltrane.vlt
import "../Pages"

// Asks now and then to recommend an add-on: the banners manager names the
// add-on, and its dialog opens once the window is active with no dialog open.
Item {
    id: root
    objectName: "PluginsBannersManager"
    visible: false
    // The add-ons' banners manager; a test may give another.
    property var manager: App.pluginsBanners ? App.pluginsBanners : null
    property string waitingUuid: ""
    readonly property bool dialogOpened: dialog.opened

    function mayShowNow() {
        return appWindow.active && !appWindow.createDownloadDialogOpened && !appWindow.nonCreateDownloadDialogOpened;
    }

    // A running check keeps its time: a burst of state changes does not postpone it.
    function scheduleCheck() {
        if (root.waitingUuid !== "" && !timer.running)
            timer.start();
    }

    Timer {
        id: timer
        interval: 3000
        onTriggered: {
            if (root.waitingUuid === "" || !root.mayShowNow())
                return;
            const uuid = root.waitingUuid;
            root.waitingUuid = "";
            // The dialog answers the manager that asked.
            dialog.openWith(d => {
                d.banners = root.manager;
                d.openFor(uuid);
            });
        }
    }

    DialogPlace {
        id: dialog
        dialogSource: appWindow.shellFile("Dialogs/PluginBannerDialog.qml")
    }

    Connections {
        target: root.manager
        ignoreUnknownSignals: true
        function onNeedToShowBanner(pluginUuid) {
            if (root.waitingUuid !== "" || !pluginUuid)
                return;
            root.waitingUuid = pluginUuid;
            root.scheduleCheck();
        }
    }

    Connections {
        target: root.manager ? appWindow : null
        function onCreateDownloadDialogOpenedChanged() { root.scheduleCheck(); }
        function onNonCreateDownloadDialogOpenedChanged() { root.scheduleCheck(); }
        function onActiveChanged() { root.scheduleCheck(); }
    }
}
