import QtQuick
import QtQuick.Controls

// Every text of the window: follows the interface version, the palette and the zoom.
// Plain text unless a caller asks otherwise, so outside texts never render as markup.
Label {
    property bool dialogLabel: false
    property bool large: false
    readonly property bool v2: appWindow.uiver === 2
    property int fontSize: v2 ? appWindow.theme_v2.fontSize : (large ? 16 : 14)

    textFormat: Text.PlainText
    color: v2 ? (dialogLabel ? appWindow.theme_v2.bg800 : appWindow.theme_v2.textColor) : appWindow.theme.foreground
    linkColor: v2 ? appWindow.theme_v2.primary : appWindow.theme.link
    font.pixelSize: fontSize * appWindow.fontZoom
    font.weight: v2 ? appWindow.theme_v2.fontWeight : Font.Normal
    font.family: v2 ? appWindow.theme_v2.fontFamily : Qt.application.font.family
    opacity: enabled ? 1 : (v2 ? appWindow.theme_v2.opacityDisabled : 0.5)
}
