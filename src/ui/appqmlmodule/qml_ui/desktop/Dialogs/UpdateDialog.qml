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
    // The update tools that opened it, for Cancel.
    property var tools: null

    title: qsTr("Updating") + App.loc.emptyString

    function openFor(text) {
        if (!updates)
            return
        stageText = text || ""
        open()
    }

    onCloseClick: close()
    onClosed: if (appWindow.updateDlgClosed) appWindow.updateDlgClosed()

    ColumnLayout {
        Layout.preferredWidth: 380 * appWindow.zoom
        spacing: 8 * appWindow.zoom

        BaseLabel {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: root.stageText
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8 * appWindow.zoom
            BaseButton {
                objectName: "hideButton"
                text: qsTr("Hide") + App.loc.emptyString
                onClicked: root.close()
            }
            // Stops the update and resets the updater.
            BaseButton {
                objectName: "cancelButton"
                visible: !!root.tools
                text: qsTr("Cancel") + App.loc.emptyString
                onClicked: root.tools.cancel()
            }
        }
    }
}
