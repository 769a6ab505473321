import QtQuick
import QtQuick.Controls
import org.veltrane.vlt 1.0
import "../Tools"

// The status cell of a classic row: progress with its texts, the fading
// "Complete" message, or the error.
Item {
    id: root

    property var tools: null
    property var view: null
    readonly property var theme: appWindow.theme
    readonly property real zoom: appWindow.zoom
    readonly property bool compact: appWindow.compactView
    readonly property string emptyString: App.loc ? App.loc.emptyString : ""
    readonly property bool empty: !tools.indicatorVisible && !tools.inError && !completeShown

    property bool completeShown: false
    Connections {
        target: root.tools
        function onFinishedChanged() {
            if (root.tools.finished && root.tools.item) {
                root.completeShown = true;
                completeFade.restart();
            }
        }
    }
    SequentialAnimation {
        id: completeFade
        NumberAnimation { target: completeText; property: "opacity"; from: 1; to: 0; duration: 2000 }
        ScriptAction { script: root.completeShown = false }
    }

    readonly property string statusMessage: tools.performingLo ? tools.lockOperationText
            : tools.inCheckingFiles ? qsTr("Checking files") + emptyString
            : tools.inMergingFiles ? qsTr("Merging media streams") + emptyString
            : tools.inWaitingForMetadata ? qsTr("Requesting info") + emptyString
            : tools.inQueue ? qsTr("Queued") + emptyString
            : tools.inPause ? qsTr("Paused") + emptyString : ""

    Column {
        visible: tools.indicatorVisible && !root.completeShown
        anchors.verticalCenter: parent.verticalCenter
        x: 6 * root.zoom
        width: parent.width - 12 * root.zoom
        spacing: 2 * root.zoom

        ProgressBar {
            width: parent.width
            height: (root.compact ? 4 : 6) * root.zoom
            from: 0
            to: 100
            value: Math.max(0, root.tools.progress)
            indeterminate: root.tools.progress < 0 && root.tools.indicatorRunning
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
                if (root.tools.progress >= 0 && !root.tools.performingLo)
                    parts.push(root.tools.progress + "%");
                if (root.tools.eta > 0)
                    parts.push(JsTools.timeUtils.remainingTime(root.tools.eta) + root.emptyString);
                return parts.join(" ");
            }
        }
    }

    Text {
        id: completeText
        visible: root.completeShown
        anchors.verticalCenter: parent.verticalCenter
        x: 6 * root.zoom
        text: "\u2713 " + qsTr("Complete") + root.emptyString
        textFormat: Text.PlainText
        font.pixelSize: (root.compact ? 11 : 12) * appWindow.fontZoom
        color: root.theme.successMessage
    }

    Text {
        visible: root.tools.inError && !root.completeShown && !root.tools.indicatorVisible
        anchors.verticalCenter: parent.verticalCenter
        x: 6 * root.zoom
        width: parent.width - 12 * root.zoom
        elide: Text.ElideRight
        textFormat: Text.PlainText
        font.pixelSize: (root.compact ? 12 : 13) * appWindow.fontZoom
        color: root.theme.errorMessage
        text: root.tools.shownError ? "\u26A0 " + root.tools.shownError.displayTextShort : ""
        ToolTip.visible: errorHover.hovered && truncated
        ToolTip.text: root.tools.shownError ? root.tools.shownError.displayTextLong : ""
        HoverHandler { id: errorHover }
    }
}
