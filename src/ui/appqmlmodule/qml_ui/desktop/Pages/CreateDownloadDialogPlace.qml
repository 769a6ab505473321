import QtQuick

// A create-download dialog hosted by the stand-alone capable manager: in the
// main window, or in a window of its own when the interface setting asks for it.
Loader {
    id: root
    property url dialogSource
    readonly property url managerSource: appWindow.shellFile("Dialogs/StandaloneCapableDialogManager.qml")
    readonly property bool available: dialogSource.toString().length > 0 && managerSource.toString().length > 0
    readonly property bool opened: item ? item.opened === true : false
    readonly property var dialog: item ? item.dialog : null
    readonly property bool standalone: item ? item.standalone === true : false
    readonly property bool busy: !!dialog && dialog.busy === true

    active: false
    source: active ? managerSource : ""
    onLoaded: item.dialogComponent = Qt.createComponent(dialogSource)

    function ensure() {
        if (!available)
            return null;
        active = true;
        return item && item.ensureCreated ? item.ensureCreated() : null;
    }

    function openWith(opener) {
        const d = ensure();
        if (!d)
            return false;
        if (opener)
            opener(d);
        item.open();
        return true;
    }

    function close() {
        if (item)
            item.close();
    }

    function raiseStandalone() {
        if (item && item.raiseStandalone)
            item.raiseStandalone();
    }
}
