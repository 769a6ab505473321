import QtQuick

// A dialog that can live inside the main window or in a window of its own
// (StandaloneCapableDialogManager). In its own window the system frame draws
// the title and the close button, so the dialog's own bar is hidden.
BaseDialogItem {
    id: root
    // Set by the host.
    property bool standalone: false
    property bool opened: false
    property var host: null

    showTitle: !standalone
    showGlow: !standalone
    focus: true

    function close() {
        if (host)
            host.closeDialog()
    }

    Keys.onEscapePressed: root.closeClick()
}
