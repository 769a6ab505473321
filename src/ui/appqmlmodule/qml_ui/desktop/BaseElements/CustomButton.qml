import QtQuick
import QtQuick.Controls

// The classic push button: blue (primary, in capitals) or grey.
Button {
    id: root
    property bool blueBtn: false
    property bool dangerBtn: false
    property bool smallBtn: false
    property real radius: 0
    property bool alternateBtnPressed: false

    readonly property color textColor: blueBtn ? appWindow.theme.btnBlueText
                                               : dangerBtn ? appWindow.theme.errorMessage : appWindow.theme.btnGreyText
    leftPadding: (smallBtn ? 10 : 20) * appWindow.zoom
    rightPadding: leftPadding
    topPadding: (smallBtn ? 3 : 5) * appWindow.zoom
    bottomPadding: topPadding
    implicitHeight: Math.max(contentItem.implicitHeight + topPadding + bottomPadding, (smallBtn ? 22 : 30) * appWindow.zoom)
    opacity: enabled ? 1 : 0.5

    contentItem: Text {
        text: root.blueBtn ? root.text.toUpperCase() : root.text
        textFormat: Text.PlainText
        color: root.textColor
        font.pixelSize: (root.smallBtn ? 12 : 14) * appWindow.fontZoom
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        radius: root.radius
        color: root.blueBtn ? appWindow.theme.btnBlueBackgroud : appWindow.theme.btnGreyBackgroud
        border.width: 1 * appWindow.zoom
        border.color: root.activeFocus || root.pressed ? appWindow.theme.selectedBorder
                    : root.blueBtn ? appWindow.theme.btnBlueBorder : appWindow.theme.btnGreyBorder
        opacity: root.pressed ? 0.8 : 1
    }
}
