import QtQuick
import org.veltrane.vlt

// The toolbar's update indicator: two arrows, shown while the update tools
// say so, turning while an update stage runs; a click opens or closes the panel.
Item {
    id: root
    objectName: "checkUpdates"
    readonly property var tools: typeof windowEvents !== "undefined" && windowEvents ? windowEvents.updateTools : null
    readonly property bool shown: !!tools && tools.showArrows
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
        onClicked: root.tools.toggleDialog()
    }
}
