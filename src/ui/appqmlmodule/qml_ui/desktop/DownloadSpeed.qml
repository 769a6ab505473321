import QtQuick
import org.veltrane.vlt

// The download and upload speed texts of a row; a direction without traffic shows nothing.
Row {
    id: root
    objectName: "DownloadSpeed"
    // Bytes per second; 0 or less for none.
    property real downloadSpeed: -1
    property real uploadSpeed: -1
    property color textColor: appWindow.uiver === 2 ? appWindow.theme_v2.textColor : appWindow.theme.foreground
    property int fontSize: appWindow.compactView ? 12 : 13
    readonly property string downloadText: downloadSpeed > 0 ? "\u2193 " + App.speedAsText(downloadSpeed) : ""
    readonly property string uploadText: uploadSpeed > 0 ? "\u2191 " + App.speedAsText(uploadSpeed) : ""

    spacing: 8 * appWindow.zoom

    Text {
        objectName: "downloadSpeedText"
        visible: text !== ""
        text: root.downloadText
        textFormat: Text.PlainText
        color: root.textColor
        font.pixelSize: root.fontSize * appWindow.fontZoom
    }
    Text {
        objectName: "uploadSpeedText"
        visible: text !== ""
        text: root.uploadText
        textFormat: Text.PlainText
        color: root.textColor
        font.pixelSize: root.fontSize * appWindow.fontZoom
    }
}
