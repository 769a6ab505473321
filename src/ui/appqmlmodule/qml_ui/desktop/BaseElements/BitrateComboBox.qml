import QtQuick
import org.veltrane.vlt

// An mp3 bitrate: constant, or a range "From min to max".
BaseComboBox {
    id: root
    property bool constantBitrate: true
    readonly property var constantValues: [128, 160, 192, 256, 320]
    readonly property var ranges: [[120, 150], [140, 185], [170, 210], [190, 250], [220, 260]]
    textRole: "text"
    model: constantBitrate
           ? constantValues.map(v => ({"text": v + " " + qsTr("kbps") + App.loc.emptyString, "value": v}))
           : ranges.map(r => ({"text": qsTr("From %1 %2 to %3 %4").arg(r[0]).arg(qsTr("kbps")).arg(r[1]).arg(qsTr("kbps")) + App.loc.emptyString,
                                "min": r[0], "max": r[1]}))
}
