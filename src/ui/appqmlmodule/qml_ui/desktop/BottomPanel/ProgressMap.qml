import QtQuick

// One download's map; the grid asks the download for as many cells as fit.
ProgressMapControl {
    id: root
    property var downloadItem: null
    // The item draws only a map of exactly its own grid.
    readonly property int cellCount: columnsCount * rowsCount
    property var source: null
    map: source ? source.map : []
    onCellCountChanged: refreshTimer.restart()
    onDownloadItemChanged: refreshTimer.restart()
    Component.onCompleted: refreshTimer.restart()
    // A resize makes many sizes in a row; ask once it settles.
    Timer {
        id: refreshTimer
        interval: 50
        onTriggered: root.source = root.downloadItem && root.cellCount > 0
                     ? root.downloadItem.progressMap(root.cellCount) : null
    }
}
