import QtQuick
import org.veltrane.vlt 1.0
import ".."

// The speed cell of a finished torrent while hovered: what it uploads now
// and its ratio so far.
Item {
    id: root
    objectName: "btSpeedHoverBlock"
    property var item: null
    readonly property real zoom: appWindow.zoom
    readonly property var theme: appWindow.theme
    readonly property double uploadSpeed: item && item.uploadSpeed > 0 ? item.uploadSpeed : 0
    readonly property double uploaded: item ? Math.max(0, item.bytesUploaded) : 0
    readonly property double downloaded: item ? item.bytesDownloaded : 0
    readonly property var details: item && item.details && typeof item.details === "object" ? item.details : ({})
    readonly property real ratio: details.ratio !== undefined ? Number(details.ratio)
                                                              : (downloaded > 0 ? uploaded / downloaded : 0)

    Tools { id: bt }
    BtStrings { id: s }

    implicitWidth: row.implicitWidth + 12 * zoom
    implicitHeight: row.implicitHeight

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6 * root.zoom
        Text {
            text: "\u2191"
            textFormat: Text.PlainText
            font.pixelSize: 12 * appWindow.fontZoom
            color: root.theme.foreground
        }
        Text {
            objectName: "btHoverUpload"
            text: root.item && root.item.running ? App.speedAsText(root.uploadSpeed) : s.uploadPaused
            textFormat: Text.PlainText
            font.pixelSize: 12 * appWindow.fontZoom
            color: root.theme.foreground
        }
        Text {
            objectName: "btHoverRatio"
            text: s.ratio + ": " + bt.ratioText(root.ratio)
            textFormat: Text.PlainText
            font.pixelSize: 12 * appWindow.fontZoom
            color: root.theme.foreground
            opacity: 0.8
        }
    }
}
