import QtQuick
import org.veltrane.vlt 1.0
import "../../desktop/BaseElements"
import ".."

// Seeding of the chosen torrents off (the record's own switch), or on again.
BaseContextMenuItem {
    id: root
    objectName: "disableSeedingMenuItem"
    property var ids: []
    property var items: []
    readonly property bool applies: items.length > 0 && items.every(i => bt.isTorrent(i) && i.hasPostFinishedTasks)

    Tools { id: bt }
    BtStrings { id: s }

    visible: applies
    checkable: true
    checked: applies && items.every(i => i.disablePostFinishedTasks)
    text: s.disableSeeding
    onTriggered: {
        const off = checked;
        items.forEach(i => i.disablePostFinishedTasks = off);
    }
}
