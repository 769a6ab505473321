import QtQuick

// One download's map; the grid asks the download for as many cells as fit.
ProgressMapControl {
    id: root
    property var downloadItem: null
    readonly property int cellCount: Math.max(1, Math.floor((width + squareSpacing) / (squareSize + squareSpacing))
                                                 * Math.floor((height + squareSpacing) / (squareSize + squareSpacing)))
    property var source: null
    map: source ? source.map : []
    onCellCountChanged: refreshTimer.restart()
    onDownloadItemChanged: refreshTimer.restart()
    // A resize makes many sizes in a row; ask once it settles.
    Timer {
        id: refreshTimer
        interval: 50
        onTriggered: root.source = root.downloadItem && root.width > 0 && root.height > 0
                     ? root.downloadItem.progressMap(root.cellCount) : null
    }
}
