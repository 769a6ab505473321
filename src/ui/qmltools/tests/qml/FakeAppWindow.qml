import QtQuick

// The window properties the list reads, with a few palette entries, for
// loading the list outside the main window.
Item {
    property real zoom: 1
    property real zoom2: 1
    property real fontZoom: 1
    property int uiver: 1
    property bool compactView: false
    property bool disableDrop: false
    property QtObject theme: QtObject {
        property color foreground: "#000"
        property color background: "#FFFFFF"
        property color border: "#DDDDDD"
        property color tableHeaderItem: "#000"
        property color downloadItemsBorder: "#d7e8ed"
        property color selectedBorder: "#8bd0fb"
        property color inactiveSelectedBorder: "#b8b8b8"
        property color selectedBackground: "#66b7e8fc"
        property color batchDownloadBackground: "#66d7e8ed"
        property color highMode: "#7ed350"
        property color lowMode: "#d54744"
        property color placeholder: "#808080"
        property color successMessage: "#5AC981"
        property color errorMessage: "#bc3737"
        property color emptyListText: "#16a4fa"
    }
    property QtObject theme_v2: QtObject {
        property color bg300: "#27282A"
        property color bg500: "#54575C"
        property color bg600: "#7A7E85"
        property color bg700: "#9D9FA3"
        property color bg1000: "#F4F5F5"
        property color textColor: "#F4F5F5"
        property color primary: "#73CEFC"
        property color danger: "#C24E5D"
        property real opacityDisabled: 0.4
    }
    signal startDownload()
    signal stopDownload(var ids)
    signal openScheduler(int id)
    signal reportError(int id)
}
