import QtQuick
import QtQuick.Controls

// The tooltip of both versions: waits the press-and-hold interval, stays 12 s.
ToolTip {
    id: root
    readonly property bool v2: appWindow.uiver === 2
    property int fontSize: v2 ? appWindow.theme_v2.tooltipFontSize : 13

    delay: Qt.styleHints.mousePressAndHoldInterval
    timeout: 12000
    padding: 6 * appWindow.zoom

    contentItem: Text {
        text: root.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: root.fontSize * appWindow.fontZoom
        font.weight: root.v2 ? appWindow.theme_v2.fontWeight : Font.Light
        font.family: root.v2 ? appWindow.theme_v2.fontFamily : Qt.application.font.family
        color: root.v2 ? appWindow.theme_v2.tooltipTextColor : appWindow.theme.toolTipText
    }

    background: Rectangle {
        color: root.v2 ? appWindow.theme_v2.tooltipBgColor : appWindow.theme.toolTipBackground
        border.width: root.v2 ? 0 : 1
        border.color: appWindow.theme.toolTipBorder
        radius: root.v2 ? 4 * appWindow.zoom : 0
    }
}
