import QtQuick
import QtQuick.Controls

// The new interface's scroll bar.
ScrollBar {
    id: root
    minimumSize: 0.05
    contentItem: Rectangle {
        implicitWidth: 6 * appWindow.zoom
        implicitHeight: 6 * appWindow.zoom
        radius: 3 * appWindow.zoom
        color: appWindow.theme_v2.bg500
        opacity: root.policy === ScrollBar.AlwaysOn || root.active ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
    }
}
