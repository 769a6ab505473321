import QtQuick
import QtQuick.Controls
import org.veltrane.vlt 1.0
import "../Tools"

// The speed cell of a classic row: the abort button of a conversion, the
// priority arrows while hovered, or the speed.
Item {
    id: root

    property var tools: null
    property var widths: null
    readonly property var theme: appWindow.theme
    readonly property real zoom: appWindow.zoom
    readonly property string emptyString: App.loc ? App.loc.emptyString : ""

    readonly property bool priorityCanChange: tools.item !== null && (!tools.finished || tools.hasPostFinishedTasks)
            && tools.item.priority !== 0 && tools.item.priority !== -1
    readonly property bool showAbort: tools.loAbortable && tools.loRunning
    readonly property bool showArrows: !showAbort && hover.hovered && priorityCanChange
    readonly property bool showSpeed: !showAbort && !showArrows && tools.running && tools.downloadSpeed > 0
    readonly property bool showsNothing: !showAbort && !showArrows && !showSpeed
    // Empty once it has shown nothing for 30 s, so that the title may take its room.
    property bool empty: true
    onShowsNothingChanged: {
        if (showsNothing) {
            emptyTimer.restart();
        } else {
            emptyTimer.stop();
            empty = false;
        }
    }
    Component.onCompleted: empty = showsNothing
    Timer {
        id: emptyTimer
        interval: 30000
        onTriggered: root.empty = root.showsNothing
    }

    HoverHandler {
        id: hover
        margin: -2 * root.zoom
    }
    onShowArrowsChanged: if (showArrows) widths.speedCellHovered(arrows.implicitWidth + 12 * zoom)

    Button {
        visible: root.showAbort
        anchors.centerIn: parent
        text: qsTr("Abort") + root.emptyString
        font.pixelSize: 11 * appWindow.fontZoom
        onClicked: root.tools.abortLo()
    }

    Row {
        id: arrows
        visible: root.showArrows
        anchors.centerIn: parent
        spacing: 4 * root.zoom
        readonly property int priority: root.tools.item ? root.tools.item.priority : 10
        ToolButton {
            text: "\u25BC"
            opacity: arrows.priority > 9 ? 1 : 0.3
            width: 18 * root.zoom
            height: 18 * root.zoom
            font.pixelSize: 9 * appWindow.fontZoom
            onClicked: if (arrows.priority > 9) DownloadsTools.setPriority([root.tools.itemId], arrows.priority === 20 ? 10 : 9)
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Priority") + root.emptyString
            textFormat: Text.PlainText
            font.pixelSize: 12 * appWindow.fontZoom
            color: root.theme.foreground
        }
        ToolButton {
            text: "\u25B2"
            opacity: arrows.priority < 20 ? 1 : 0.3
            width: 18 * root.zoom
            height: 18 * root.zoom
            font.pixelSize: 9 * appWindow.fontZoom
            onClicked: if (arrows.priority < 20) DownloadsTools.setPriority([root.tools.itemId], arrows.priority === 9 ? 10 : 20)
        }
    }

    Text {
        visible: root.showSpeed
        anchors.verticalCenter: parent.verticalCenter
        x: 6 * root.zoom
        width: parent.width - 12 * root.zoom
        elide: Text.ElideRight
        textFormat: Text.PlainText
        font.pixelSize: (appWindow.compactView ? 12 : 13) * appWindow.fontZoom
        color: root.theme.foreground
        text: JsTools.sizeUtils.speedAsText(root.tools.downloadSpeed)
    }
}
