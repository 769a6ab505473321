import QtQuick
import org.veltrane.vlt 1.0
import "../../desktop/BaseElements"
import ".."

// "Add trackers..." for the torrents of a context menu.
BaseContextMenuItem {
    id: root
    objectName: "addTrackersMenuItem"
    property var ids: []
    property var items: []
    readonly property bool applies: items.length > 0 && items.every(i => bt.isTorrent(i))

    Tools { id: bt }
    BtStrings { id: s }

    visible: applies
    text: s.addTrackers + "..."
    // The main window holds the dialog: this menu goes when it hides.
    onTriggered: if (typeof appWindow.addTrackers === "function") appWindow.addTrackers(root.ids.slice())
}
