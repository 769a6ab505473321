import QtQuick
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects

// The framed body of every dialog: title bar, background, border and glow of
// the current interface version; the content goes below the title.
FocusScope {
    id: root
    property string title
    property bool showCloseButton: true
    property bool showTitle: true
    property bool showGlow: true
    property real contentMargins: (v2 ? 16 : 20) * appWindow.zoom
    default property alias content: contentColumn.data
    readonly property bool v2: appWindow.uiver === 2
    signal closeClick()

    implicitWidth: Math.max(contentColumn.implicitWidth + 2 * contentMargins, 300 * appWindow.zoom)
    implicitHeight: (showTitle ? titleBar.implicitHeight : 0) + contentColumn.implicitHeight + 2 * contentMargins

    RectangularGlow {
        anchors.fill: frame
        visible: root.showGlow && (root.v2 ? appWindow.theme_v2.useGlow : true)
        glowRadius: 6 * appWindow.zoom
        cornerRadius: frame.radius + glowRadius
        color: root.v2 ? appWindow.theme_v2.glowColor : appWindow.theme.dialogGlow
        opacity: 0.5
    }

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: root.v2 && root.showGlow ? 8 * appWindow.zoom : 0
        color: root.v2 ? appWindow.theme_v2.dialogBgColor : appWindow.theme.dialogBackground
        border.width: root.v2 && root.showGlow ? 1 * appWindow.zoom : 0
        border.color: root.v2 ? appWindow.theme_v2.dialogBorderColor : "transparent"
        clip: true

        DialogTitle {
            id: titleBar
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            visible: root.showTitle
            height: visible ? implicitHeight : 0
            text: root.title
            showCloseButton: root.showCloseButton
            onCloseClick: root.closeClick()
        }

        ColumnLayout {
            id: contentColumn
            anchors.top: titleBar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: root.contentMargins
            spacing: 10 * appWindow.zoom
        }
    }
}
