import QtQuick
import org.veltrane.vlt 1.0
import "../../desktop/BaseElements"
import ".."

// The upload ratio at which seeding stops in the current traffic mode.
BaseLabel {
    id: root
    objectName: "maxURatioLabel"
    readonly property var tum: App.settings ? App.settings.tum : null
    // The engine's MaxURatio setting.
    readonly property int maxURatio: 9
    readonly property string stored: tum ? tum.value(tum.currentMode, maxURatio) : ""
    readonly property real ratio: parseFloat(stored)

    BtStrings { id: s }

    visible: tum !== null && isFinite(ratio) && ratio > 0
    text: s.maxRatio + ": " + (isFinite(ratio) ? ratio.toFixed(2) : "")
}
