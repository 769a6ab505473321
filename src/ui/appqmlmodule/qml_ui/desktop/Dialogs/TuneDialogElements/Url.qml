import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../../BaseElements"

// The download's address: one elided line, the whole of it in the tooltip.
ColumnLayout {
    property string url
    spacing: 4 * appWindow.zoom

    BaseLabel {
        dialogLabel: true
        text: qsTr("Address") + App.loc.emptyString
    }

    ElidedLabelWithTooltip {
        objectName: "urlText"
        Layout.fillWidth: true
        text: parent.url
        textFormat: Text.PlainText
    }
}
