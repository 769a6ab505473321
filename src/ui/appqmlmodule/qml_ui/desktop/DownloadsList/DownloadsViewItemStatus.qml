import QtQuick
import QtQuick.Controls
import org.veltrane.vlt 1.0
import "../BaseElements"
import "../Tools"

// The status cell of a classic row: progress with its texts, the fading
// "Complete" message, or the error.
Item {
    id: root

    property var tools: null
    // A cell made without its row's tools shows nothing.
    readonly property var t: tools ? tools : ({
        item: null, itemId: -1, finished: false, running: false, hasPostFinishedTasks: false, downloadSpeed: -1,
        indicatorVisible: false, indicatorRunning: false, inError: false, inQueue: false, inPause: false,
        inCheckingFiles: false, inMergingFiles: false, inWaitingForMetadata: false, performingLo: false,
        lockOperationText: "", loAbortable: false, loRunning: false, progress: -1, eta: -1, shownError: null
    })
    property var view: null
    readonly property var theme: appWindow.theme
    readonly property real zoom: appWindow.zoom
    readonly property bool compact: appWindow.compactView
    readonly property string emptyString: App.loc.emptyString
    readonly property bool empty: !t.indicatorVisible && !t.inError && !completeShown

    // "Complete" fades in only when the download this cell shows finishes,
    // never when a reused cell is given a download that finished earlier.
    property bool completeShown: false
    property double watchedId: -1
    property bool watchedFinished: false
    function watch() {
        completeTimer.stop();
        completeShown = false;
        watchedId = t.item ? t.itemId : -1;
        // The item's own flag: the tools' binding may not have caught up yet.
        watchedFinished = t.item ? t.item.finished === true : false;
    }
    Component.onCompleted: watch()
    onToolsChanged: watch()
    Connections {
        target: root.tools
        function onItemChanged() { root.watch(); }
        function onFinishedChanged() {
            if (!root.t.item || root.t.itemId !== root.watchedId) {
                root.watch();
                return;
            }
            const finished = root.t.item.finished === true;
            if (finished && !root.watchedFinished) {
                root.completeShown = true;
                completeTimer.restart();
                if (completeLoader.item)
                    completeLoader.item.fade.restart();
            }
            root.watchedFinished = finished;
        }
    }
    Timer {
        id: completeTimer
        interval: 2000
        onTriggered: root.completeShown = false
    }

    readonly property string statusMessage: t.performingLo ? t.lockOperationText
            : t.inCheckingFiles ? qsTr("Checking files") + emptyString
            : t.inMergingFiles ? qsTr("Merging media streams") + emptyString
            : t.inWaitingForMetadata ? qsTr("Requesting info") + emptyString
            : t.inQueue ? qsTr("Queued") + emptyString
            : t.inPause ? qsTr("Paused") + emptyString : ""

    // Each part is made only while it shows: most rows of a long list are
    // finished and show none of them.
    Loader {
        active: root.t.indicatorVisible && !root.completeShown
        anchors.verticalCenter: parent.verticalCenter
        x: 6 * root.zoom
        width: parent.width - 12 * root.zoom
        sourceComponent: Component {
            Column {
                spacing: 2 * root.zoom

                DownloadsItemProgressIndicator {
                    width: parent.width
                    percent: root.t.progress
                    running: root.t.indicatorRunning
                }
                Text {
                    width: parent.width
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    font.pixelSize: (root.compact ? 11 : 12) * appWindow.fontZoom
                    color: root.theme.foreground
                    text: {
                        var parts = [];
                        if (root.statusMessage !== "")
                            parts.push(root.statusMessage);
                        if (root.t.progress >= 0 && !root.t.performingLo)
                            parts.push(root.t.progress + "%");
                        if (root.t.eta > 0)
                            parts.push(JsTools.timeUtils.remainingTime(root.t.eta) + root.emptyString);
                        return parts.join(" ");
                    }
                }
            }
        }
    }

    Loader {
        id: completeLoader
        active: root.completeShown
        anchors.verticalCenter: parent.verticalCenter
        x: 6 * root.zoom
        sourceComponent: Component {
            Text {
                property alias fade: fade
                text: "\u2713 " + qsTr("Complete") + root.emptyString
                textFormat: Text.PlainText
                font.pixelSize: (root.compact ? 11 : 12) * appWindow.fontZoom
                color: root.theme.successMessage
                NumberAnimation on opacity { id: fade; from: 1; to: 0; duration: 2000 }
            }
        }
    }

    Loader {
        active: root.t.inError && !root.completeShown && !root.t.indicatorVisible
        anchors.verticalCenter: parent.verticalCenter
        x: 6 * root.zoom
        width: parent.width - 12 * root.zoom
        sourceComponent: Component {
            Text {
                elide: Text.ElideRight
                textFormat: Text.PlainText
                font.pixelSize: (root.compact ? 12 : 13) * appWindow.fontZoom
                color: root.theme.errorMessage
                text: root.t.shownError ? "\u26A0 " + root.t.shownError.displayTextShort : ""
                ToolTip.visible: errorHover.hovered && truncated
                ToolTip.text: root.t.shownError ? root.t.shownError.displayTextLong : ""
                HoverHandler { id: errorHover }
            }
        }
    }
}
