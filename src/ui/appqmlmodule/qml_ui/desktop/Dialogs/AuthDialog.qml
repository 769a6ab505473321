import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// Asks for a user name and a password, or only a password (a remote
// engine's). The texts come from servers: plain and wrapped.
BaseDialog {
    id: root
    objectName: "AuthDialog"
    property string message
    property string realmText
    property bool showUserField: true
    property bool showRemember: true
    property string rememberText: qsTr("Remember") + App.loc.emptyString
    property alias userName: userField.text
    property alias password: passwordField.text
    property alias remember: rememberBox.checked
    signal accepted(string user, string password, bool remember)
    signal rejected()

    title: qsTr("Authentication required") + App.loc.emptyString

    function reset() {
        userField.text = ""
        passwordField.text = ""
        rememberBox.checked = false
    }

    function accept() {
        const user = userField.text.trim()
        const pass = passwordField.text.trim()
        const save = rememberBox.checked
        close()
        accepted(user, pass, save)
    }

    function reject() {
        close()
        rejected()
    }

    onCloseClick: reject()
    onOpened: (showUserField ? userField : passwordField).forceActiveFocus()

    ColumnLayout {
        Layout.preferredWidth: 420 * appWindow.zoom
        Layout.maximumWidth: 420 * appWindow.zoom
        spacing: 8 * appWindow.zoom

        DialogWrappedLabel {
            objectName: "messageText"
            Layout.fillWidth: true
            visible: text.length > 0
            text: root.message
            textFormat: Text.PlainText
            maximumLineCount: 4
            elide: Text.ElideRight
        }

        DialogWrappedLabel {
            objectName: "realmText"
            Layout.fillWidth: true
            visible: text.length > 0
            text: root.realmText
            textFormat: Text.PlainText
            maximumLineCount: 3
            elide: Text.ElideRight
        }

        GridLayout {
            Layout.fillWidth: true
            columns: 2
            columnSpacing: 8 * appWindow.zoom
            rowSpacing: 6 * appWindow.zoom

            BaseLabel {
                visible: root.showUserField
                dialogLabel: true
                text: qsTr("Username:") + App.loc.emptyString
            }
            BaseTextField {
                id: userField
                objectName: "userField"
                visible: root.showUserField
                Layout.fillWidth: true
                onAccepted: root.accept()
                Keys.onEscapePressed: root.reject()
            }

            BaseLabel {
                dialogLabel: true
                text: qsTr("Password:") + App.loc.emptyString
            }
            BaseTextField {
                id: passwordField
                objectName: "passwordField"
                Layout.fillWidth: true
                echoMode: TextInput.Password
                onAccepted: root.accept()
                Keys.onEscapePressed: root.reject()
            }
        }

        BaseCheckBox {
            id: rememberBox
            objectName: "rememberCheckBox"
            visible: root.showRemember
            text: root.rememberText
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8 * appWindow.zoom

            BaseButton {
                objectName: "okButton"
                blueBtn: true
                text: qsTr("OK") + App.loc.emptyString
                onClicked: root.accept()
            }
            BaseButton {
                objectName: "cancelButton"
                text: qsTr("Cancel") + App.loc.emptyString
                onClicked: root.reject()
            }
        }
    }
}
