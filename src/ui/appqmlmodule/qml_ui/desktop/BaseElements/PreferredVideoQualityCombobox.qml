import QtQuick
import org.veltrane.vlt

// The preferred video height; the nearest entry to `videoHeight` is preselected.
BaseComboBox {
    id: root
    property int videoHeight: 1080
    readonly property var heights: [240, 480, 720, 1080, 2160, 2880, 4320]
    textRole: "text"
    valueRole: "value"
    model: [
        {"text": "240p (" + qsTr("Lowest") + App.loc.emptyString + ")", "value": 240},
        {"text": "480p", "value": 480},
        {"text": "720p", "value": 720},
        {"text": "1080p", "value": 1080},
        {"text": "4K (2160p)", "value": 2160},
        {"text": "5K (2880p)", "value": 2880},
        {"text": "8K (4320p) (" + qsTr("Highest") + App.loc.emptyString + ")", "value": 4320}
    ]

    function nearestIndex(h) {
        let best = 0;
        for (let i = 1; i < heights.length; ++i) {
            if (Math.abs(heights[i] - h) < Math.abs(heights[best] - h))
                best = i;
        }
        return best;
    }

    currentIndex: nearestIndex(videoHeight)
    onActivated: index => root.videoHeight = heights[index]
}
