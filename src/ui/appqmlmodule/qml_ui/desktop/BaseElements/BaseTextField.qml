import QtQuick
import QtQuick.Controls

// A single-line input.
TextField {
    id: root
    readonly property bool v2: appWindow.uiver === 2
    property int fontSize: v2 ? appWindow.theme_v2.fontSize : 14

    selectByMouse: true
    implicitHeight: 30 * appWindow.zoom
    leftPadding: 8 * appWindow.zoom
    rightPadding: leftPadding
    font.pixelSize: fontSize * appWindow.fontZoom
    font.family: v2 ? appWindow.theme_v2.fontFamily : Qt.application.font.family
    color: v2 ? appWindow.theme_v2.textColor : appWindow.theme.foreground
    placeholderTextColor: v2 ? appWindow.theme_v2.placeholderTextColor : appWindow.theme.placeholder
    selectionColor: v2 ? appWindow.theme_v2.selectedTextBgColor : appWindow.theme.textHighlight
    selectedTextColor: v2 ? appWindow.theme_v2.selectedTextColor : appWindow.theme.foreground
    opacity: enabled ? 1 : (v2 ? appWindow.theme_v2.opacityDisabled : 0.5)

    background: Rectangle {
        color: root.v2 ? appWindow.theme_v2.bgColor : appWindow.theme.background
        radius: root.v2 ? 4 * appWindow.zoom : 0
        border.width: 1 * appWindow.zoom
        border.color: root.v2 ? (root.activeFocus ? appWindow.theme_v2.primary : appWindow.theme_v2.editTextBorderColor)
                              : (root.activeFocus ? appWindow.theme.selectedBorder : appWindow.theme.settingsControlBorder)
    }
}
