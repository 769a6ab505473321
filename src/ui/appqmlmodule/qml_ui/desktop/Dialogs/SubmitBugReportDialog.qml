import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// "Submit a bug report": a title and a description, optionally a name, an
// e-mail address and the log files. Without a bug reporter in the program it never opens.
BaseDialog {
    id: root
    objectName: "SubmitBugReportDialog"
    readonly property var reporter: App.bugReporter ? App.bugReporter : null
    readonly property bool sending: reporter ? reporter.sending : false
    readonly property string error: reporter ? reporter.error : ""
    readonly property bool complete: titleField.text.trim().length > 0 && descriptionField.text.trim().length > 0
    property bool sent: false

    title: qsTr("Submit a bug report") + App.loc.emptyString

    function openFor() {
        if (!reporter)
            return
        reporter.clearError()
        sent = false
        open()
    }

    function send() {
        if (!reporter || sending || !complete)
            return
        sent = true
        reporter.send(titleField.text.trim(), descriptionField.text.trim(), nameField.text.trim(),
                      emailField.text.trim(), logsBox.checked)
    }

    // A report that went out closes the dialog; a failed one stays to be sent again.
    onSendingChanged: if (!sending && sent && error === "") close()

    onCloseClick: close()

    ColumnLayout {
        Layout.preferredWidth: 520 * appWindow.zoom
        spacing: 6 * appWindow.zoom

        BaseLabel { dialogLabel: true; text: qsTr("Title:") + App.loc.emptyString }
        BaseTextField { id: titleField; objectName: "titleField"; Layout.fillWidth: true; focus: true }
        BaseLabel { dialogLabel: true; text: qsTr("Description:") + App.loc.emptyString }
        BaseTextArea {
            id: descriptionField
            objectName: "descriptionField"
            Layout.fillWidth: true
            Layout.preferredHeight: 120 * appWindow.zoom
        }
        BaseLabel { dialogLabel: true; text: qsTr("Your name (optional):") + App.loc.emptyString }
        BaseTextField { id: nameField; Layout.fillWidth: true }
        BaseLabel { dialogLabel: true; text: qsTr("Your e-mail (optional):") + App.loc.emptyString }
        BaseTextField { id: emailField; Layout.fillWidth: true }
        BaseCheckBox { id: logsBox; checked: true; text: qsTr("Attach the log files") + App.loc.emptyString }
        BaseLabel {
            objectName: "sendError"
            Layout.fillWidth: true
            visible: root.error !== ""
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: root.error
            color: appWindow.theme.errorMessage
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 6 * appWindow.zoom
            spacing: 8 * appWindow.zoom
            BaseButton {
                objectName: "okButton"
                blueBtn: true
                enabled: !!root.reporter && !root.sending && root.complete
                text: (root.sending ? qsTr("Sending...") : qsTr("Send")) + App.loc.emptyString
                onClicked: root.send()
            }
            BaseButton {
                objectName: "cancelButton"
                text: qsTr("Cancel") + App.loc.emptyString
                onClicked: root.close()
            }
        }
    }
}
