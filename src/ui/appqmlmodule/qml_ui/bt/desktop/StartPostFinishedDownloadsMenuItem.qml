import QtQuick
import org.veltrane.vlt 1.0
import "../../desktop/BaseElements"
import ".."

// Main menu: every finished torrent seeds again.
BaseContextMenuItem {
    objectName: "startSeedingMenuItem"
    insideMainMenu: true
    BtStrings { id: s }
    text: s.startSeeding
    enabled: !!App.downloads && !!App.downloads.mgr
    onTriggered: App.downloads.mgr.startAllDownloadsWithPostFinishedTasks()
}
