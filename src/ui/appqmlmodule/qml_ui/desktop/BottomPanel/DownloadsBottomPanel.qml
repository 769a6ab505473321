import QtQuick
import org.veltrane.vlt 1.0

// The panel under the list with the splitter above it; the page shows it
// while `shown`.
Item {
    id: root
    objectName: "downloadsBottomPanel"
    property var selection: null
    readonly property alias tools: tools
    readonly property bool v2: appWindow.uiver === 2
    readonly property bool shown: tools.panelVisible && tools.sufficientWindowHeight
    readonly property real splitterGap: (v2 ? 5 : 10) * appWindow.zoom
    implicitHeight: shown ? tools.panelHeight + splitterGap : 0

    BottomPanelTools {
        id: tools
        downloadId: App.downloads && App.downloads.model ? App.downloads.model.currentDownloadId : -1
        onScrollToCurrentRequested: scrollTimer.restart()
    }

    // The list scrolls its current row into view once it has shrunk.
    Timer {
        id: scrollTimer
        interval: 100
        onTriggered: if (root.selection && typeof root.selection.scrollToCurrent === "function") root.selection.scrollToCurrent()
    }

    PanelSplitter {
        id: splitter
        objectName: "bottomPanelSplitter"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        panelTools: tools
        visible: root.shown
    }

    Loader {
        id: frame
        objectName: "bottomPanelFrame"
        anchors.fill: parent
        anchors.topMargin: root.splitterGap
        active: root.shown
        source: active ? (root.v2 ? "V2/BottomPanel_V2.qml" : "BottomPanel.qml") : ""
        onLoaded: item.tools = tools
    }
}
