import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// The failure of an import or an export, with the service's own error text.
BaseDialog {
    id: root
    objectName: "ImportExportFailedDialog"
    property string message

    title: qsTr("Import failed") + App.loc.emptyString

    function openFor(failedTitle, text) {
        title = failedTitle
        message = text
        open()
    }

    onCloseClick: close()
    onReturnPressed: close()

    DialogWrappedLabel {
        objectName: "failureText"
        Layout.preferredWidth: 420 * appWindow.zoom
        Layout.maximumWidth: 420 * appWindow.zoom
        text: root.message
        textFormat: Text.PlainText
    }

    BaseButton {
        objectName: "okButton"
        Layout.alignment: Qt.AlignRight
        blueBtn: true
        text: qsTr("OK") + App.loc.emptyString
        onClicked: root.close()
    }
}
