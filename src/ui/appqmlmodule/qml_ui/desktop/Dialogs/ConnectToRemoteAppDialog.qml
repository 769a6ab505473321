import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// "Connect to remote %1": switching this window over to another computer's
// program. Without remote control in the program it shows nothing.
BaseDialog {
    id: root
    objectName: "ConnectToRemoteAppDialog"
    readonly property var rcClient: App.rc && App.rc.client ? App.rc.client : null
    readonly property string ownId: App.rc && typeof App.rc.id === "string" ? App.rc.id : ""
    property string remoteId
    // Our own id would connect the program to itself.
    readonly property bool canConnect: !!rcClient && remoteId.length > 0 && remoteId !== ownId

    title: (qsTr("Connect to remote %1") + App.loc.emptyString).arg(remoteId)

    function open() {
        if (rcClient) {
            alwaysBox.checked = false
            visible = true
        }
    }

    function accept() {
        if (!canConnect)
            return
        close()
        rcClient.connectToRemoteApp(remoteId, alwaysBox.checked)
    }

    function reject() { close() }

    onCloseClick: reject()
    onReturnPressed: accept()

    DialogWrappedLabel {
        objectName: "connectText"
        Layout.preferredWidth: 420 * appWindow.zoom
        Layout.maximumWidth: 420 * appWindow.zoom
        text: root.remoteId.length > 0 && root.remoteId === root.ownId
              ? qsTr("This is the ID of this computer's own program.") + App.loc.emptyString
              : (qsTr("This window will show and control the downloads of the program with the ID %1. The program restarts to connect.") + App.loc.emptyString).arg(root.remoteId)
        textFormat: Text.PlainText
    }

    BaseCheckBox {
        id: alwaysBox
        objectName: "alwaysConnect"
        enabled: root.canConnect
        text: qsTr("Always connect on start") + App.loc.emptyString
    }

    RowLayout {
        Layout.alignment: Qt.AlignRight
        Layout.topMargin: 6 * appWindow.zoom
        spacing: 8 * appWindow.zoom
        BaseButton {
            objectName: "okButton"
            blueBtn: true
            enabled: root.canConnect
            text: qsTr("Connect") + App.loc.emptyString
            onClicked: root.accept()
        }
        BaseButton {
            objectName: "cancelButton"
            text: qsTr("Cancel") + App.loc.emptyString
            onClicked: root.reject()
        }
    }
}
