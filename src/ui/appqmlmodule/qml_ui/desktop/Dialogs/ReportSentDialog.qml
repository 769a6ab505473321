import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// The result of a problem report: thanks, or why it did not go out.
BaseDialog {
    id: root
    objectName: "ReportSentDialog"
    // The service's error text; empty when the report was sent.
    property string errorText

    title: (errorText.length ? qsTr("Report not sent") : qsTr("Report sent")) + App.loc.emptyString

    function openFor(text) {
        errorText = text ? text : ""
        open()
    }

    function accept() { close() }

    onCloseClick: close()
    onReturnPressed: close()

    DialogWrappedLabel {
        objectName: "reportResultText"
        Layout.preferredWidth: 400 * appWindow.zoom
        Layout.maximumWidth: 400 * appWindow.zoom
        text: root.errorText.length
              ? (qsTr("The report could not be sent: %1") + App.loc.emptyString).arg(root.errorText)
              : qsTr("Thank you! Your report has been sent.") + App.loc.emptyString
        textFormat: Text.PlainText
    }

    RowLayout {
        Layout.alignment: Qt.AlignRight
        BaseButton {
            objectName: "okButton"
            blueBtn: true
            text: qsTr("OK") + App.loc.emptyString
            onClicked: root.close()
        }
    }
}
