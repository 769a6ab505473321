import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../../BaseElements"

// The video height every media download of a batch prefers.
RowLayout {
    id: root
    property int videoHeight: 1080
    signal chosen(int videoHeight)
    spacing: 8 * appWindow.zoom

    BaseLabel {
        dialogLabel: true
        text: qsTr("Video quality") + App.loc.emptyString
    }
    PreferredVideoQualityCombobox {
        objectName: "batchVideoQualityCombo"
        Layout.preferredWidth: 200 * appWindow.zoom
        videoHeight: root.videoHeight
        onActivated: index => root.chosen(heights[index])
    }
}
