import QtQuick

// The map of the download's parts, made only while the tab shows.
Item {
    id: root
    objectName: "progressTab"
    property var tools: null
    property var downloadItem: null
    ProgressMap {
        objectName: "progressTabMap"
        anchors.fill: parent
        anchors.margins: 10 * appWindow.zoom
        downloadItem: root.downloadItem
    }
}
