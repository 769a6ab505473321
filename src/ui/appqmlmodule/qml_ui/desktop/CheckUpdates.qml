import QtQuick
import org.veltrane.vlt

// The toolbar's update arrows: shown once the update dialog was opened,
// turning while an update operation runs; a click opens the dialog again.
Item {
    id: root
    objectName: "checkUpdates"
    readonly property var tools: typeof windowEvents !== "undefined" && windowEvents ? windowEvents.updateTools : null
    readonly property bool shown: !!tools && tools.arrowsShown
    readonly property bool v2: appWindow.uiver === 2

    visible: shown
    implicitWidth: shown ? 28 * appWindow.zoom : 0
    implicitHeight: 28 * appWindow.zoom

    Text {
        id: arrows
        anchors.centerIn: parent
        text: "\u27f3"
        textFormat: Text.PlainText
        font.pixelSize: 20 * appWindow.fontZoom
        color: root.v2 ? appWindow.theme_v2.textColor : "white"
        RotationAnimation on rotation {
            running: !!root.tools && root.tools.rotating
            from: 0
            to: 360
            duration: 1200
            loops: Animation.Infinite
            onStopped: arrows.rotation = 0
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tools.openUpdateDialog()
    }
}
