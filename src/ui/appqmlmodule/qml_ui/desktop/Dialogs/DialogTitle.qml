import QtQuick
import "../BaseElements"

// The title bar of a dialog with its close cross. The title can come from a
// server (a file name), so it is plain text and elided to one line.
Rectangle {
    id: root
    property string text
    property bool showCloseButton: true
    readonly property bool v2: appWindow.uiver === 2
    signal closeClick()

    implicitHeight: (v2 ? 40 : 34) * appWindow.zoom
    color: v2 ? "transparent" : appWindow.theme.dialogTitleBackground

    ElidedLabelWithTooltip {
        objectName: "dialogTitleText"
        anchors.left: parent.left
        anchors.right: closeBtn.visible ? closeBtn.left : parent.right
        anchors.leftMargin: (root.v2 ? 16 : 12) * appWindow.zoom
        anchors.rightMargin: 8 * appWindow.zoom
        anchors.verticalCenter: parent.verticalCenter
        text: root.text
        textFormat: Text.PlainText
        color: root.v2 ? appWindow.theme_v2.textColor : appWindow.theme.dialogTitle
        fontSize: root.v2 ? 16 : 14
        font.weight: root.v2 ? Font.DemiBold : Font.Normal
    }

    Item {
        id: closeBtn
        objectName: "dialogCloseButton"
        visible: root.showCloseButton
        width: 30 * appWindow.zoom
        height: width
        anchors.right: parent.right
        anchors.rightMargin: 4 * appWindow.zoom
        anchors.verticalCenter: parent.verticalCenter

        // Drawn, not an image: a cross of two bars in the title's text colour.
        Repeater {
            model: [45, -45]
            Rectangle {
                anchors.centerIn: parent
                width: 14 * appWindow.zoom
                height: Math.max(1, 1.5 * appWindow.zoom)
                rotation: modelData
                antialiasing: true
                color: root.v2 ? appWindow.theme_v2.textColor : appWindow.theme.dialogTitle
                opacity: closeArea.containsMouse ? 1 : 0.7
            }
        }

        MouseArea {
            id: closeArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: root.closeClick()
        }
    }
}
