import QtQuick
import QtQuick.Controls

// Hosts one dialog either inside the main window or, when the interface
// setting asks for it, in a window of its own. Changing the setting destroys
// the dialog with its host and makes them again in the other form.
Item {
    id: root
    property Component dialogComponent
    property bool standalone: typeof uiSettingsTools !== "undefined" && uiSettingsTools && uiSettingsTools.settings
                              ? uiSettingsTools.settings.enableStandaloneCreateDownloadsWindows === true : false
    property var host: null
    readonly property var dialog: host ? host.dialog : null
    readonly property bool opened: host ? host.opened : false
    readonly property string title: dialog ? dialog.title : ""
    signal dialogCreated(var dialog)

    function ensureCreated() {
        if (!host && dialogComponent) {
            host = (standalone ? windowHost : popupHost).createObject(root, {dialogComponent: dialogComponent})
            if (host && host.dialog)
                dialogCreated(host.dialog)
        }
        return dialog
    }

    function open() {
        if (ensureCreated())
            host.openDialog()
    }

    function close() {
        if (host)
            host.closeDialog()
    }

    // The main window became active: bring a stand-alone dialog back on top.
    function raiseStandalone() {
        if (host && standalone && opened)
            host.raiseAndActivate()
    }

    function recreate() {
        if (!host)
            return
        const old = host
        host = null
        old.closeDialog()
        old.destroy()
        ensureCreated()
    }

    onStandaloneChanged: recreate()
    Component.onDestruction: if (host) host.closeDialog()

    Component {
        id: windowHost
        StandaloneCapableDialogHostWindow {
            dialogTitle: root.title
        }
    }

    Component {
        id: popupHost
        Popup {
            id: popup
            property Component dialogComponent
            readonly property var dialog: loader.item

            parent: Overlay.overlay
            modal: true
            focus: true
            dim: false
            closePolicy: Popup.NoAutoClose
            padding: 0
            x: parent ? Math.round((parent.width - width) / 2) : 0
            y: parent ? Math.round((parent.height - height) / 2) : 0
            background: null

            contentItem: Loader {
                id: loader
                focus: true
                sourceComponent: popup.dialogComponent
                onLoaded: item.host = popup
            }

            Binding {
                target: popup.dialog
                property: "opened"
                value: popup.opened
                when: popup.dialog !== null
            }

            function openDialog() { open() }
            function closeDialog() { close() }
            function raiseAndActivate() {}
            onOpened: if (dialog) dialog.forceActiveFocus()
        }
    }
}
