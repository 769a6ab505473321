import QtQuick
import QtQuick.Controls

// Read-only text that the user may select and copy.
TextEdit {
    readonly property bool v2: appWindow.uiver === 2
    readOnly: true
    selectByMouse: true
    textFormat: TextEdit.PlainText
    color: v2 ? appWindow.theme_v2.textColor : appWindow.theme.foreground
    selectionColor: v2 ? appWindow.theme_v2.selectedTextBgColor : appWindow.theme.textHighlight
    selectedTextColor: v2 ? appWindow.theme_v2.selectedTextColor : appWindow.theme.foreground
    font.pixelSize: (v2 ? appWindow.theme_v2.fontSize : 14) * appWindow.fontZoom
    font.family: v2 ? appWindow.theme_v2.fontFamily : Qt.application.font.family
    opacity: enabled ? 1 : (v2 ? appWindow.theme_v2.opacityDisabled : 0.5)
}
