import QtQuick
import org.veltrane.vlt 1.0

// The texts of version 2's rows on top of the shared item state.
DownloadsItemTools {
    id: root

    readonly property string runningStatusText: performingLo ? lockOperationText
            : inCheckingFiles ? qsTr("Checking files") + emptyString
            : inMergingFiles ? qsTr("Merging media streams") + emptyString
            : inWaitingForMetadata ? qsTr("Requesting info") + emptyString : ""
    readonly property string queuedText: qsTr("Queued") + emptyString
    readonly property string stoppedText: qsTr("Stopped") + emptyString
    readonly property string completedText: qsTr("Completed") + emptyString
    readonly property string statusText: runningStatusText !== "" ? runningStatusText
            : finished ? completedText : inQueue ? queuedText : inPause ? stoppedText : ""

    readonly property bool showError: inError && runningStatusText === ""
    readonly property bool showProgressBar: !finished || runningStatusText !== ""
    readonly property string remainingTimeText: eta > 0 ? JsTools.timeUtils.remainingTime(eta) + emptyString : ""

    // Flipped each minute so that relative dates refresh.
    property bool minuteTick: false
    Timer {
        interval: 60000
        repeat: true
        running: root.item !== null
        onTriggered: root.minuteTick = !root.minuteTick
    }
    readonly property string addedText: {
        minuteTick;
        return item && App.loc.dateTimeToString_v2(item.added, false, false);
    }
    readonly property bool finishedRecently: {
        minuteTick;
        return finished && item && item.finishedTime !== undefined
                ? JsTools.timeUtils.isWithin24Hours(item.finishedTime) : false;
    }

    readonly property string sizeText: {
        if (selectedSize >= 0)
            return App.bytesAsText(selectedSize) + emptyString;
        if (bytesDownloaded >= 0)
            return App.bytesAsText(bytesDownloaded) + " +" + emptyString;
        return qsTr("n/a") + emptyString;
    }
}
