import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects

// The new interface's tooltip: rounded, with a glow in the light form.
ToolTip {
    id: root
    delay: Qt.styleHints.mousePressAndHoldInterval
    timeout: 12000
    padding: 6 * appWindow.zoom

    contentItem: BaseText_V2 {
        text: root.text
        wrapMode: Text.Wrap
        fontSize: appWindow.theme_v2.tooltipFontSize
        color: appWindow.theme_v2.tooltipTextColor
    }

    background: Item {
        RectangularGlow {
            anchors.fill: bg
            visible: appWindow.theme_v2.useGlow
            glowRadius: 4 * appWindow.zoom
            cornerRadius: bg.radius + glowRadius
            color: appWindow.theme_v2.opacityColor(appWindow.theme_v2.glowColor, 0.3)
        }
        Rectangle {
            id: bg
            anchors.fill: parent
            radius: 4 * appWindow.zoom
            color: appWindow.theme_v2.tooltipBgColor
        }
    }
}
