import QtQuick
import QtQuick.Controls

// The classic scroll bar.
ScrollBar {
    id: root
    minimumSize: 0.05
    contentItem: Rectangle {
        implicitWidth: 8 * appWindow.zoom
        implicitHeight: 8 * appWindow.zoom
        radius: 4 * appWindow.zoom
        color: appWindow.theme.placeholder
        opacity: root.policy === ScrollBar.AlwaysOn || root.active ? (root.pressed ? 0.8 : 0.5) : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
    }
}
