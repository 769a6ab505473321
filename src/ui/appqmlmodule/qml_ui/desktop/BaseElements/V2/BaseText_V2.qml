import QtQuick

// The text of the new interface.
Text {
    property int fontSize: appWindow.theme_v2.fontSize
    property bool dialogText: false
    textFormat: Text.PlainText
    color: dialogText ? appWindow.theme_v2.bg800 : appWindow.theme_v2.textColor
    linkColor: appWindow.theme_v2.primary
    font.family: appWindow.theme_v2.fontFamily
    font.pixelSize: fontSize * appWindow.fontZoom
    font.weight: appWindow.theme_v2.fontWeight
    opacity: enabled ? 1 : appWindow.theme_v2.opacityDisabled
}
