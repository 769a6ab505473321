import QtQuick

// The current tab's content, made anew when the tab or the download changes.
Loader {
    id: root
    objectName: "bottomPanelTabPlace"
    property var tools: null
    readonly property string tabId: tools ? tools.currentTab : ""
    source: tools && tools.item && tabId !== "" ? Qt.resolvedUrl(tools.tabSource(tabId)) : ""
    clip: true
    onLoaded: {
        item.tools = Qt.binding(() => root.tools);
        item.downloadItem = Qt.binding(() => root.tools ? root.tools.item : null);
    }
}
