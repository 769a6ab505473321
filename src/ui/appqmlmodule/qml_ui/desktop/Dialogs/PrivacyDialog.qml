import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// The agreement asked before a failed download's problem report leaves the
// computer: what goes out, and the report sent only on "Send report".
BaseDialog {
    id: root
    objectName: "PrivacyDialog"
    readonly property var reports: App.downloads && App.downloads.errorsReportsMgr ? App.downloads.errorsReportsMgr : null
    property double downloadId: -1

    title: qsTr("Report a problem") + App.loc.emptyString

    function openFor(failedId) {
        downloadId = failedId
        rememberBox.checked = false
        open()
    }

    function accept() {
        const id = downloadId
        close()
        if (id < 0 || !reports)
            return
        if (rememberBox.checked)
            appWindow.uiSettingsTools.settings.reportProblemAccept = true
        reports.reportError(id)
        appWindow.reportError(id)
    }

    function reject() {
        downloadId = -1
        close()
    }

    onCloseClick: reject()

    DialogWrappedLabel {
        objectName: "privacyText"
        Layout.preferredWidth: 440 * appWindow.zoom
        Layout.maximumWidth: 440 * appWindow.zoom
        text: qsTr("The report contains the download's address, the error it failed with and the program's version, so that we can look into the problem. Nothing else is sent, and nothing at all unless you agree.") + App.loc.emptyString
    }

    BaseCheckBox {
        id: rememberBox
        objectName: "rememberChoice"
        text: qsTr("Send reports without asking from now on") + App.loc.emptyString
    }

    RowLayout {
        Layout.alignment: Qt.AlignRight
        Layout.topMargin: 6 * appWindow.zoom
        spacing: 8 * appWindow.zoom

        BaseButton {
            objectName: "okButton"
            blueBtn: true
            enabled: !!root.reports
            text: qsTr("Send report") + App.loc.emptyString
            onClicked: root.accept()
        }
        BaseButton {
            objectName: "cancelButton"
            text: qsTr("Cancel") + App.loc.emptyString
            onClicked: root.reject()
        }
    }
}
