import QtQml

// Gives the current page's focus item the keyboard again once no modal dialog is open.
QtObject {
    id: root
    property var stack: null

    function setFocus() {
        if (appWindow.modalDialogOpened || !stack || !stack.currentItem)
            return;
        const item = stack.currentItem.keyboardFocusItem;
        if (item)
            item.forceActiveFocus();
        else
            stack.currentItem.forceActiveFocus();
    }

    readonly property Connections windowEvents: Connections {
        target: appWindow
        function onModalDialogOpenedChanged() { if (!appWindow.modalDialogOpened) root.setFocus(); }
        function onAppWindowStateChanged() { root.setFocus(); }
    }
}
