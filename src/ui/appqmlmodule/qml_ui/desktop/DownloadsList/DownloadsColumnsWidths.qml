import QtQuick
import org.veltrane.vlt 1.0

// Column widths of the classic list from the tracker's aggregates; no row
// is read here.
Item {
    id: root
    visible: false

    readonly property var tracker: App.downloads ? App.downloads.modelTracker : null
    property bool compact: false
    property bool torrentsSupported: appWindow.btSupported === true
    // The longest text the torrent block of a hovered speed cell shows.
    readonly property string btHoverText: "\u2191 " + "999.9 KB/s" + "  " + qsTr("Ratio") + emptyString + ": 99.99"
    property real headerMinimumWidth: 0
    readonly property real zoom: appWindow.zoom
    readonly property real fontZoom: appWindow.fontZoom
    readonly property real p: 14 * zoom
    readonly property string emptyString: App.loc.emptyString

    // A fading "Complete" message widens the status column.
    property bool completeMessageShown: false
    // Hovered speed cells keep the largest width they needed for 30 minutes.
    property real hoveredSpeedWidth: 0

    FontMetrics {
        id: small
        font.pixelSize: (root.compact ? 11 : 12) * root.fontZoom
    }
    FontMetrics {
        id: title
        font.pixelSize: (root.compact ? 13 : 14) * root.fontZoom
    }

    readonly property real titleWidth: Math.max(headerMinimumWidth,
            Math.min(188 * fontZoom, (tracker ? title.advanceWidth(tracker.longestTitle) : 0) + p))

    readonly property real statusWidth: {
        if (!tracker)
            return Math.max(headerMinimumWidth, 150 * fontZoom);
        if (tracker.lockedOperations.length || completeMessageShown || tracker.hasMergingFiles)
            return Math.max(headerMinimumWidth, 150 * fontZoom);
        var w = 0;
        if (tracker.hasNonFinishedDownloadsWoError)
            w = small.advanceWidth(qsTr("Paused") + emptyString + " 100%") + (compact ? 0 : 15 * zoom) + p;
        var err = tracker.longestError;
        var missing = qsTr("File is missing") + emptyString, disk = qsTr("Disk is missing") + emptyString;
        if (tracker.hasMissingFiles && missing.length > err.length)
            err = missing;
        if (tracker.hasMissingStorage && disk.length > err.length)
            err = disk;
        if (err !== "")
            w = Math.max(w, small.advanceWidth(err) + 20 * zoom + p);
        return Math.max(headerMinimumWidth, Math.min(150 * fontZoom, w + p));
    }

    readonly property real speedWidth: {
        var w = 0;
        if (tracker && tracker.speedValuesCount > 1) {
            w = 150 * fontZoom;
        } else {
            if (torrentsSupported)
                w = 21 * zoom + small.advanceWidth(btHoverText) + 10 * zoom + p;
            if (tracker && tracker.hasDisabledPostFinishedTasks)
                w = Math.max(w, Math.min(150 * fontZoom * 2 / 3,
                        small.advanceWidth(qsTr("Upload paused") + emptyString) + 20 * zoom + p));
            if (tracker && tracker.speedValuesCount === 1)
                w = Math.max(w, 150 * fontZoom / 2);
            w = Math.min(150 * fontZoom, w);
        }
        return Math.max(headerMinimumWidth, w, hoveredSpeedWidth);
    }

    readonly property real sizeWidth: Math.max(headerMinimumWidth,
            tracker && tracker.hasNonFinishedDownloads ? 108 * fontZoom : 54 * fontZoom + p / 2)
    readonly property real addedWidth: Math.max(headerMinimumWidth, 85 * fontZoom)

    Timer {
        id: hoverKeep
        interval: 30 * 60 * 1000
        onTriggered: root.hoveredSpeedWidth = 0
    }
    function speedCellHovered(neededWidth) {
        if (neededWidth > hoveredSpeedWidth)
            hoveredSpeedWidth = neededWidth;
        hoverKeep.restart();
    }
}
