import QtQuick
import org.veltrane.vlt 1.0
import "../../desktop/BaseElements"
import ".."

// Main menu: no torrent seeds any more.
BaseContextMenuItem {
    objectName: "stopSeedingMenuItem"
    insideMainMenu: true
    BtStrings { id: s }
    text: s.stopSeeding
    enabled: !!App.downloads && !!App.downloads.mgr
    onTriggered: App.downloads.mgr.stopAllDownloadsWithPostFinishedTasks()
}
