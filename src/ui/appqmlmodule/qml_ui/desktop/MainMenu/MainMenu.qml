import QtQuick
import QtQuick.Controls
import org.veltrane.vlt
import "../BaseElements"

// The main menu of both versions, opened from the toolbar's menu button.
BaseContextMenu {
    id: root
    objectName: "mainMenu"
    readonly property bool rcActive: appWindow.rcClientActive
    readonly property string pageName: appWindow.stackView.currentItem && appWindow.stackView.currentItem.pageName
                                       ? appWindow.stackView.currentItem.pageName : ""
    readonly property bool clipboardHasText: !!App.clipboard && typeof App.clipboard.text === "string"
                                             && App.clipboard.text.trim().length > 0
    readonly property alias statistics: statistics
    readonly property alias shutdown: shutdown

    width: 240 * appWindow.fontZoom
    // Only the submenu's own row is made from this.
    delegate: BaseContextMenuItem {
        insideMainMenu: true
        text: subMenu ? subMenu.title + "  \u25b8" : ""
    }
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    MenuStatistics { id: statistics }
    ShutdownGroup { id: shutdown }

    onAboutToShow: {
        statistics.menuOpened();
        shutdown.menuOpened();
    }
    onClosed: statistics.menuClosed()

    function callWindow(name, arg) {
        if (typeof appWindow[name] === "function")
            appWindow[name](arg);
    }

    BaseContextMenuItem {
        insideMainMenu: true
        text: qsTr("Paste urls from clipboard") + App.loc.emptyString
        enabled: root.clipboardHasText || !App.clipboard
        onTriggered: App.pasteUrlsFromClipboard()
    }
    BaseContextMenuItem {
        insideMainMenu: true
        text: qsTr("Paste urls from file") + App.loc.emptyString
        onTriggered: root.callWindow("openImportDialog", "importListOfUrlsFromFile")
    }
    MainMenuSeparator {}

    BaseContextMenu {
        id: exportImportMenu
        insideMainMenu: true
        title: qsTr("Export/Import") + App.loc.emptyString
        BaseContextMenuItem {
            insideMainMenu: true
            text: qsTr("Export all downloads") + App.loc.emptyString
            onTriggered: root.callWindow("openExportDialog", "all")
        }
        BaseContextMenuItem {
            insideMainMenu: true
            text: qsTr("Import downloads") + App.loc.emptyString
            onTriggered: root.callWindow("openImportDialog", "importDownloads")
        }
        MainMenuSeparator {}
        BaseContextMenuItem {
            insideMainMenu: true
            text: qsTr("Export settings") + App.loc.emptyString
            onTriggered: root.callWindow("openExportDialog", "settings")
        }
        BaseContextMenuItem {
            insideMainMenu: true
            text: qsTr("Import settings") + App.loc.emptyString
            onTriggered: root.callWindow("openImportDialog", "importSettings")
        }
    }
    MainMenuSeparator { visible: !root.rcActive }

    BaseContextMenuItem {
        insideMainMenu: true
        visible: appWindow.hasFeature(15) && !root.rcActive
        enabled: root.pageName !== "PluginsPage"
        text: qsTr("Add-ons...") + App.loc.emptyString
        onTriggered: appWindow.openPlugins()
    }
    MainMenuSeparator { visible: appWindow.hasFeature(15) && !root.rcActive }
    BaseContextMenuItem {
        insideMainMenu: true
        visible: !root.rcActive
        enabled: root.pageName !== "SettingsPage"
        text: qsTr("Preferences") + App.loc.emptyString
        onTriggered: appWindow.openSettings()
    }
    MainMenuSeparator { visible: !root.rcActive }
    BaseContextMenuItem {
        insideMainMenu: true
        externalLink: true
        text: qsTr("Contact support") + App.loc.emptyString
        enabled: appWindow.uicore.supportPageSet
        onTriggered: appWindow.uicore.contactSupport()
    }
    BaseContextMenuItem {
        insideMainMenu: true
        visible: appWindow.hasFeature(20)
        text: qsTr("Submit a bug report") + App.loc.emptyString
        onTriggered: root.callWindow("openSubmitBugReportDialog")
    }
    MainMenuSeparator {}

    // Seeding of all torrents on and off, from their own files when the program has them.
    QtObject {
        Component.onCompleted: ["StartPostFinishedDownloadsMenuItem", "StopPostFinishedDownloadsMenuItem"].forEach(n => {
            const f = "bt/desktop/" + n + ".qml";
            if (!appWindow.btSupported || typeof qmlShellFiles === "undefined" || qmlShellFiles.indexOf(f) < 0)
                return;
            const o = Qt.createComponent("qrc:/qml_ui/" + f).createObject(root);
            let at = 0;
            while (at < root.count && root.itemAt(at).objectName !== "autoShutdownItem")
                ++at;
            if (o)
                root.insertItem(at, o);
        })
    }
    MainMenuGroupToggle {
        objectName: "autoShutdownItem"
        visible: shutdown.shown
        enabled: shutdown.enabled
        text: qsTr("Auto shutdown") + App.loc.emptyString
        arrowDown: !shutdown.opened && !shutdown.shutdownOn
        arrowUp: shutdown.opened && !shutdown.shutdownOn
        onClicked: shutdown.toggleGroup()
    }
    MainMenuSeparator { visible: shutdown.shown }
    BaseContextMenuItem {
        insideMainMenu: true
        visible: shutdown.shown && shutdown.opened && shutdown.canDo(shutdown.typeSleep)
        checkable: true
        checked: shutdown.isChecked(shutdown.typeSleep)
        text: (checked ? "\u2713 " : "") + qsTr("Sleep") + App.loc.emptyString
        onTriggered: shutdown.trigger(shutdown.typeSleep)
    }
    BaseContextMenuItem {
        insideMainMenu: true
        visible: shutdown.shown && shutdown.opened && shutdown.canDo(shutdown.typeHibernate)
        checkable: true
        checked: shutdown.isChecked(shutdown.typeHibernate)
        text: (checked ? "\u2713 " : "") + qsTr("Hibernate") + App.loc.emptyString
        onTriggered: shutdown.trigger(shutdown.typeHibernate)
    }
    BaseContextMenuItem {
        insideMainMenu: true
        visible: shutdown.shown && shutdown.opened && shutdown.canDo(shutdown.typeShutdown)
        checkable: true
        checked: shutdown.isChecked(shutdown.typeShutdown)
        text: (checked ? "\u2713 " : "") + qsTr("Shutdown") + App.loc.emptyString
        onTriggered: shutdown.trigger(shutdown.typeShutdown)
    }
    MainMenuSeparator { visible: shutdown.shown && shutdown.opened }

    BaseContextMenuItem {
        insideMainMenu: true
        visible: appWindow.hasFeature(16)
        text: (root.rcActive ? qsTr("Disconnect from remote %1") : qsTr("Connect to remote %1")).arg(appWindow.shortDisplayName)
              + App.loc.emptyString
        onTriggered: {
            if (root.rcActive)
                App.rc.client.disconnectFromRemoteApp();
            else
                root.callWindow("openConnectToRemoteDialog");
        }
    }
    MainMenuSeparator { visible: appWindow.hasFeature(16) }
    BaseContextMenuItem {
        insideMainMenu: true
        visible: appWindow.portableSupported
        text: qsTr("Create portable version") + App.loc.emptyString
        onTriggered: root.callWindow("openCreatePortableVersionDialog")
    }
    BaseContextMenuItem {
        insideMainMenu: true
        visible: appWindow.updateSupported
        text: qsTr("Check for updates...") + App.loc.emptyString
        onTriggered: appWindow.checkForUpdatesRequested()
    }
    BaseContextMenuItem {
        insideMainMenu: true
        enabled: statistics.enabled
        offerIndicator: true
        externalLink: true
        text: qsTr("Join the Quorvel") + App.loc.emptyString
        onTriggered: {
            statistics.quorvelClicked = true;
            const url = statistics.quorvelPageUrl();
            if (url && App.tools && App.tools.isBrowsableUrl(url))
                Qt.openUrlExternally(url);
        }
    }
    BaseContextMenuItem {
        insideMainMenu: true
        text: qsTr("About") + App.loc.emptyString
        onTriggered: appWindow.showAbout()
    }
    MainMenuSeparator {}
    BaseContextMenuItem {
        objectName: "quitMenuItem"
        insideMainMenu: true
        text: qsTr("Quit") + App.loc.emptyString
        onTriggered: App.quit()
    }
    MainMenuSeparator { visible: App.isSelfTestAvail }
    BaseContextMenuItem {
        insideMainMenu: true
        visible: App.isSelfTestAvail
        text: "Self test"
        onTriggered: App.launchSelfTest()
    }

    // A hidden submenu cannot be bound: its item is shown or hidden here.
    function applySubmenuVisibility() {
        for (let i = 0; i < count; ++i) {
            const item = itemAt(i);
            if (item && item.subMenu === exportImportMenu) {
                item.visible = !rcActive;
                item.height = rcActive ? 0 : item.implicitHeight;
            }
        }
    }
    onRcActiveChanged: applySubmenuVisibility()
    Component.onCompleted: applySubmenuVisibility()

    property Connections windowConnections: Connections {
        target: appWindow
        function onActiveChanged() { if (!appWindow.active) root.close(); }
        function onNativeMenuItemTriggered() { root.close(); }
    }
}
