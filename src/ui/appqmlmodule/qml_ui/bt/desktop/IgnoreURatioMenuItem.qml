import QtQuick
import org.veltrane.vlt 1.0
import "../../desktop/BaseElements"
import ".."

// Seeding of the chosen torrents goes on past the upload ratio limit.
BaseContextMenuItem {
    id: root
    objectName: "ignoreRatioMenuItem"
    property var ids: []
    property var items: []
    readonly property bool applies: items.length > 0 && items.every(i => bt.isTorrent(i) && i.hasPostFinishedTasks)

    Tools { id: bt }
    BtStrings { id: s }

    visible: applies
    enabled: !items.some(i => i.disablePostFinishedTasks)
    checkable: true
    checked: applies && items.every(i => i.ignoreURatioLimit)
    text: s.ignoreRatio
    onTriggered: {
        const on = checked;
        items.forEach(i => i.ignoreURatioLimit = on);
    }
}
