import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// The progress of an update being fetched or installed. Without an updates
// service in the program it never opens.
BaseDialog {
    id: root
    objectName: "UpdateDialog"
    readonly property var updates: App.updates ? App.updates : null
    property string stageText: ""

    title: qsTr("Updating") + App.loc.emptyString

    function openFor(text) {
        if (!updates)
            return
        stageText = text || ""
        open()
    }

    onCloseClick: close()

    ColumnLayout {
        Layout.preferredWidth: 380 * appWindow.zoom
        spacing: 8 * appWindow.zoom

        BaseLabel {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: root.stageText
        }

        BaseButton {
            objectName: "cancelButton"
            Layout.alignment: Qt.AlignRight
            text: qsTr("Hide") + App.loc.emptyString
            onClicked: root.close()
        }
    }
}
