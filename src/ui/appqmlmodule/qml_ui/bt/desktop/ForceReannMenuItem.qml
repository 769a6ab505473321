import QtQuick
import org.veltrane.vlt 1.0
import "../../desktop/BaseElements"
import ".."

// Asks the trackers of running torrents for peers now.
BaseContextMenuItem {
    id: root
    objectName: "forceReannounceMenuItem"
    property var ids: []
    property var items: []
    readonly property bool applies: items.length > 0 && items.every(i => bt.isTorrent(i))

    Tools { id: bt }
    BtStrings { id: s }

    visible: applies
    enabled: items.some(i => i && i.running)
    text: s.forceReannounce
    onTriggered: bt.forceReannounce(root.ids)
}
