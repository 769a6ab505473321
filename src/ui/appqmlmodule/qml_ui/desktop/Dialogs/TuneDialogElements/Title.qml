import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../../BaseElements"

// The title of a batch (a playlist or a list of links), editable.
ColumnLayout {
    id: root
    property string title
    readonly property string editedTitle: field.text
    signal accepted()
    spacing: 4 * appWindow.zoom

    BaseLabel {
        dialogLabel: true
        text: qsTr("Title") + App.loc.emptyString
    }

    BaseTextField {
        id: field
        objectName: "titleField"
        Layout.fillWidth: true
        text: (root.title || "").replace(/[\r\n\t]+/g, " ")
        onAccepted: root.accepted()
    }
}
