import QtQuick
import org.veltrane.vlt

// Behind the classic list: a large picture of the traffic mode in force (snail,
// medium or low; none for high), faint enough to read the rows over it.
Item {
    id: root
    objectName: "DownloadPageBackground"
    readonly property var tum: App.settings ? App.settings.tum : null
    readonly property int mode: tum ? tum.currentMode : 3
    readonly property string picture: mode === 0 ? "traffic_mode_snail.png"
                                    : mode === 1 ? "traffic_mode_low.png"
                                    : mode === 2 ? "traffic_mode_medium.png" : ""

    visible: appWindow.uiver === 1 && picture !== ""

    Image {
        objectName: "trafficModePicture"
        anchors.centerIn: parent
        width: Math.min(parent.width * 0.6, 400 * appWindow.zoom)
        height: width * 0.65
        fillMode: Image.PreserveAspectFit
        smooth: true
        asynchronous: true
        source: root.visible ? appWindow.theme.imagesRoot + root.picture : ""
        sourceSize.width: 1200
        opacity: root.mode === 0 ? appWindow.theme.snailBackgroundOpacity : appWindow.theme.modeBackgroundOpacity
    }
}
