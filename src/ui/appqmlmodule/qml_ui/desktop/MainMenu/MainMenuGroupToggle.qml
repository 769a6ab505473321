import QtQuick
import QtQuick.Controls
import "../BaseElements"

// A menu row that opens or closes a group below it; not a menu item, so the
// menu stays open when it is clicked.
ItemDelegate {
    id: root
    readonly property bool v2: appWindow.uiver === 2
    property bool arrowUp: false
    property bool arrowDown: false

    width: parent ? parent.width : implicitWidth
    leftPadding: (v2 ? 8 : 20) * appWindow.zoom
    rightPadding: leftPadding
    topPadding: (v2 ? 4 : 5) * appWindow.zoom
    bottomPadding: topPadding
    height: visible ? implicitHeight : 0
    opacity: enabled ? 1 : (v2 ? appWindow.theme_v2.opacityDisabled : 0.5)

    contentItem: Row {
        spacing: 6 * appWindow.zoom
        BaseLabel {
            text: root.text
            fontSize: root.v2 ? appWindow.theme_v2.fontSize : 14
        }
        BaseLabel {
            visible: root.arrowUp || root.arrowDown
            text: root.arrowUp ? "\u25b4" : "\u25be"
            fontSize: root.v2 ? appWindow.theme_v2.fontSize : 14
        }
    }

    background: Rectangle {
        radius: root.v2 ? 2 * appWindow.zoom : 0
        color: !root.hovered ? "transparent"
             : root.v2 ? appWindow.theme_v2.hightlightBgColor : appWindow.theme.menuHighlight
    }
}
