import QtQuick
import QtQuick.Controls
import org.veltrane.vlt 1.0
import "../Tools"

// The speed cell of a classic row: the abort button of a conversion, the
// torrent block of a finished torrent while hovered, "Upload paused", the
// priority arrows while hovered, or the speed.
Item {
    id: root
    objectName: "downloadsSpeedCell"

    property var tools: null
    // A cell made without its row's tools shows nothing.
    readonly property var t: tools ? tools : ({
        item: null, itemId: -1, finished: false, running: false, hasPostFinishedTasks: false, downloadSpeed: -1,
        indicatorVisible: false, indicatorRunning: false, inError: false, inQueue: false, inPause: false,
        inCheckingFiles: false, inMergingFiles: false, inWaitingForMetadata: false, performingLo: false,
        lockOperationText: "", loAbortable: false, loRunning: false, progress: -1, eta: -1, shownError: null
    })
    property var widths: null
    readonly property var theme: appWindow.theme
    readonly property real zoom: appWindow.zoom
    readonly property string emptyString: App.loc.emptyString

    readonly property bool priorityCanChange: t.item !== null && (!t.finished || t.hasPostFinishedTasks)
            && t.item.priority !== 0 && t.item.priority !== -1
    readonly property string btBlockFile: "bt/desktop/DownloadsSpeedColumnItem.qml"
    readonly property bool withTorrents: appWindow.btSupported === true && typeof qmlShellFiles !== "undefined"
                                         && qmlShellFiles.indexOf(btBlockFile) >= 0
    readonly property bool seedable: withTorrents && t.item !== null && t.finished && t.hasPostFinishedTasks
    readonly property bool showAbort: t.loAbortable && t.loRunning
    readonly property bool showBtBlock: !showAbort && seedable && hover.hovered
    readonly property bool showUploadPaused: !showAbort && !showBtBlock && seedable && t.item.disablePostFinishedTasks
    readonly property bool showArrows: !showAbort && !showBtBlock && !showUploadPaused && hover.hovered && priorityCanChange
    readonly property bool showSpeed: !showAbort && !showBtBlock && !showUploadPaused && !showArrows
                                      && t.running && t.downloadSpeed > 0
    readonly property bool showsNothing: !showAbort && !showBtBlock && !showUploadPaused && !showArrows && !showSpeed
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
    function noteArrowsWidth() {
        if (showArrows && widths && arrows.item)
            widths.speedCellHovered(arrows.item.implicitWidth + 12 * zoom);
    }
    onShowArrowsChanged: noteArrowsWidth()
    function noteBtBlockWidth() {
        if (showBtBlock && widths && btBlock.item)
            widths.speedCellHovered(btBlock.item.implicitWidth + 12 * zoom);
    }
    onShowBtBlockChanged: noteBtBlockWidth()

    Loader {
        id: btBlock
        objectName: "btSpeedBlockPlace"
        active: root.showBtBlock
        visible: active
        anchors.fill: parent
        source: active ? "qrc:/qml_ui/" + root.btBlockFile : ""
        onLoaded: {
            item.item = Qt.binding(() => root.t.item);
            root.noteBtBlockWidth();
        }
    }

    Text {
        objectName: "uploadPausedText"
        visible: root.showUploadPaused
        anchors.verticalCenter: parent.verticalCenter
        x: 6 * root.zoom
        width: parent.width - 12 * root.zoom
        elide: Text.ElideRight
        textFormat: Text.PlainText
        font.pixelSize: (appWindow.compactView ? 11 : 12) * appWindow.fontZoom
        color: root.theme.foreground
        opacity: 0.7
        text: qsTr("Upload paused") + root.emptyString
    }

    // The abort button and the arrows are made only while they show: every row has them hidden otherwise.
    Loader {
        objectName: "abortButtonPlace"
        active: root.showAbort
        anchors.centerIn: parent
        sourceComponent: Button {
            text: qsTr("Abort") + root.emptyString
            font.pixelSize: 11 * appWindow.fontZoom
            onClicked: root.t.abortLo()
        }
    }

    Loader {
        id: arrows
        objectName: "priorityArrowsPlace"
        active: root.showArrows
        anchors.centerIn: parent
        onLoaded: root.noteArrowsWidth()
        sourceComponent: Row {
            id: arrowsRow
            spacing: 4 * root.zoom
            readonly property int priority: root.t.item ? root.t.item.priority : 10
            ToolButton {
                objectName: "priorityDownButton"
                text: "\u25BC"
                opacity: arrowsRow.priority > 9 ? 1 : 0.3
                width: 18 * root.zoom
                height: 18 * root.zoom
                font.pixelSize: 9 * appWindow.fontZoom
                onClicked: if (arrowsRow.priority > 9) DownloadsTools.setPriority([root.t.itemId], arrowsRow.priority === 20 ? 10 : 9)
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Priority") + root.emptyString
                textFormat: Text.PlainText
                font.pixelSize: 12 * appWindow.fontZoom
                color: root.theme.foreground
            }
            ToolButton {
                objectName: "priorityUpButton"
                text: "\u25B2"
                opacity: arrowsRow.priority < 20 ? 1 : 0.3
                width: 18 * root.zoom
                height: 18 * root.zoom
                font.pixelSize: 9 * appWindow.fontZoom
                onClicked: if (arrowsRow.priority < 20) DownloadsTools.setPriority([root.t.itemId], arrowsRow.priority === 9 ? 10 : 20)
            }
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
        text: App.speedAsText(root.t.downloadSpeed)
    }
}
