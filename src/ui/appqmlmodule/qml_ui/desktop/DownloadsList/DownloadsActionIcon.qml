import QtQuick

// The picture of a row's action from the palette's icons, so that no glyph
// depends on the fonts at hand.
Image {
    property string buttonType: "start"
    readonly property var theme: appWindow.theme
    source: buttonType === "pause" ? theme.pause
          : buttonType === "restart" ? theme.restart
          : buttonType === "scheduler" ? theme.alarm
          : buttonType === "showInFolder" ? theme.folder : theme.play
    sourceSize: Qt.size(width, height)
    fillMode: Image.PreserveAspectFit
}
