import QtQuick
import "qrc:/qml_ui/desktop/Themes"

// The window properties the list reads, with the shell's own palettes, for
// loading the list outside the main window.
Item {
    property real zoom: 1
    property real zoom2: 1
    property real fontZoom: 1
    property int uiver: 1
    property bool compactView: false
    property bool disableDrop: false
    property bool useDarkTheme: false
    property QtObject theme: useDarkTheme ? darkTheme : lightTheme
    property QtObject theme_v2: Theme_V2 { isLightTheme: !useDarkTheme }
    readonly property Theme lightTheme: Theme {}
    readonly property DarkTheme darkTheme: DarkTheme {}
    signal startDownload()
    signal stopDownload(var ids)
    signal openScheduler(int id)
    signal reportError(int id)
}
