import QtQuick
import QtQuick.Controls

// The search field of the new toolbar: a magnifier, the text, a clear mark.
TextField {
    id: root
    selectByMouse: true
    implicitHeight: 30 * appWindow.zoom
    leftPadding: 30 * appWindow.zoom
    rightPadding: 24 * appWindow.zoom
    font.family: appWindow.theme_v2.fontFamily
    font.pixelSize: appWindow.theme_v2.fontSize * appWindow.fontZoom
    color: appWindow.theme_v2.textColor
    placeholderTextColor: appWindow.theme_v2.placeholderTextColor
    selectionColor: appWindow.theme_v2.selectedTextBgColor
    selectedTextColor: appWindow.theme_v2.selectedTextColor

    background: Rectangle {
        radius: 4 * appWindow.zoom
        color: appWindow.theme_v2.bg200
        border.width: 1 * appWindow.zoom
        border.color: root.activeFocus ? appWindow.theme_v2.primary : appWindow.theme_v2.editTextBorderColor
        SvgImage_V2 {
            x: 8 * appWindow.zoom
            anchors.verticalCenter: parent.verticalCenter
            width: 14 * appWindow.zoom
            height: width
            source: Qt.resolvedUrl("../../../images/search_v2.png")
            imageColor: appWindow.theme_v2.bg600
        }
    }

    BaseText_V2 {
        visible: root.text.length > 0
        anchors.right: parent.right
        anchors.rightMargin: 8 * appWindow.zoom
        anchors.verticalCenter: parent.verticalCenter
        text: "\u2715"
        color: appWindow.theme_v2.bg600
        MouseAreaWithHand_V2 {
            anchors.fill: parent
            anchors.margins: -4 * appWindow.zoom
            onClicked: root.clear()
        }
    }
}
