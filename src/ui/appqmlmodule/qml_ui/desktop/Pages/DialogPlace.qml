import QtQuick

// A dialog instantiated once, on its first open. With no source (its file is
// not part of the program yet) it stays empty and every open is refused.
Loader {
    id: root
    property url dialogSource
    readonly property bool available: dialogSource.toString().length > 0
    readonly property bool opened: item ? !!item.opened : false
    readonly property var dialog: item

    active: false
    source: active ? dialogSource : ""

    // Makes the dialog; null when it is not available.
    function ensure() {
        if (!available)
            return null;
        active = true;
        return item;
    }

    // Opens it through `opener(dialog)`, or with open() when none is given.
    function openWith(opener) {
        const d = ensure();
        if (!d)
            return false;
        if (opener)
            opener(d);
        else
            d.open();
        return true;
    }

    function close() {
        if (item && item.close)
            item.close();
    }
}
