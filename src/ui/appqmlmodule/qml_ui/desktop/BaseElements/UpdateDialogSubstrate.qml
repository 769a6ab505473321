import QtQuick

// The backdrop under the update dialog.
Rectangle {
    color: appWindow.uiver === 2 ? appWindow.theme_v2.dialogBgColor : appWindow.theme.dialogBackground
    border.color: appWindow.uiver === 2 ? appWindow.theme_v2.dialogBorderColor : appWindow.theme.border
    radius: appWindow.uiver === 2 ? 8 * appWindow.zoom : 0
}
