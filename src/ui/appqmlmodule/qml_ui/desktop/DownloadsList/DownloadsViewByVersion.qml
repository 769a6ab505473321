import QtQuick

// The list of the window's interface version, with the shared tools given
// by the page (or its own when none are given).
Loader {
    id: root

    property var selectedDownloadsTools: null
    property var viewTools: null
    property var sortTools: null
    readonly property var view: item

    source: appWindow.uiver === 2 ? "V2/DownloadsListView_V2.qml" : "DownloadsListView.qml"
    onLoaded: {
        if (selectedDownloadsTools)
            item.selectedDownloadsTools = selectedDownloadsTools;
        if (viewTools)
            item.viewTools = viewTools;
        if (sortTools)
            item.sortTools = sortTools;
    }
}
