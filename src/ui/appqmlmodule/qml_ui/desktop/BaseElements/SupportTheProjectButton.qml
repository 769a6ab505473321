import QtQuick

// The status bar's button that leads to the project's support page.
BaseHandCursorLabel {
    text: uicore.supportTheProjectText
    fontSize: 12
    color: appWindow.uiver === 2 ? appWindow.theme_v2.primary : appWindow.theme.link
    visible: uiSettingsTools.settings.showSupportTheProjectButton
    onClicked: uicore.contactSupport()
}
