import QtQuick
import QtQuick.Controls

// A toolbar icon button: faint when disabled, may spin or wear a green dot.
Item {
    id: root
    property alias source: img.source
    property string tooltipText
    property bool rotate: false
    property bool indicator: false
    property bool checkable: false
    property bool checked: false
    signal clicked()

    // Its icon has no words: the tooltip's text names it to screen readers.
    Accessible.role: Accessible.Button
    Accessible.name: tooltipText
    Accessible.onPressAction: if (enabled) root.clicked()

    implicitWidth: 38 * appWindow.zoom
    implicitHeight: 38 * appWindow.zoom
    opacity: enabled ? 1 : 0.3

    Image {
        id: img
        anchors.centerIn: parent
        width: 24 * appWindow.zoom
        height: width
        sourceSize: Qt.size(width, height)
        fillMode: Image.PreserveAspectFit
        RotationAnimation on rotation {
            running: root.rotate
            from: 0
            to: 360
            duration: 2000
            loops: Animation.Infinite
            onRunningChanged: if (!running) img.rotation = 0
        }
    }

    Rectangle {
        visible: root.indicator
        width: 8 * appWindow.zoom
        height: width
        radius: width / 2
        color: "#40ca0a"
        anchors.right: img.right
        anchors.top: img.top
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            if (root.checkable)
                root.checked = !root.checked;
            root.clicked();
        }
    }

    BaseToolTip {
        text: root.tooltipText
        visible: area.containsMouse && text.length > 0
    }
}
