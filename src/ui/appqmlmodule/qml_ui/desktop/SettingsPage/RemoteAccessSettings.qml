import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// Whether another computer's program may control this one, and what its user
// needs for it: this computer's id, the password and the pairing link's QR code.
SettingsGroup {
    id: root
    readonly property var server: App.rc ? App.rc.server : null
    readonly property string rcId: App.rc ? App.rc.id : ""
    readonly property bool serverEnabled: !!server && server.enabled
    readonly property string password: server ? server.password : ""
    // A new link needs a new image: the provider's images are cached by their address.
    property int qrRevision: 0
    onRcIdChanged: qrRevision++
    onPasswordChanged: qrRevision++

    objectName: "remoteAccessSettings"
    title: qsTr("Remote access") + App.loc.emptyString
    visible: !!server

    // RemoteControl.ReachabilityStatus: 0 unreachable, 1 reachable, 2 unknown.
    function reachabilityText(value) {
        if (value === 1)
            return qsTr("Other computers can connect to this one directly.") + App.loc.emptyString;
        if (value === 0)
            return qsTr("Other computers connect to this one through the master server.") + App.loc.emptyString;
        return "";
    }

    BaseCheckBox {
        objectName: "remoteAccessEnabled"
        text: qsTr("Allow remote control of this computer") + App.loc.emptyString
        checked: root.serverEnabled
        onClicked: if (root.server) root.server.enabled = checked
    }

    BaseLabel {
        objectName: "remoteAccessStatus"
        visible: root.serverEnabled && root.server.statusString.length > 0
        text: qsTr("Status: %1").arg(root.server ? root.server.statusString : "") + App.loc.emptyString
    }
    BaseLabel {
        objectName: "remoteAccessReachability"
        visible: root.serverEnabled && text.length > 0
        text: root.server ? root.reachabilityText(root.server.reachability) : ""
    }

    RowLayout {
        visible: root.serverEnabled
        spacing: 24 * appWindow.zoom

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            spacing: 8 * appWindow.zoom
            BaseLabel {
                objectName: "remoteAccessId"
                text: qsTr("ID: %1").arg(root.rcId.length > 0 ? root.rcId : qsTr("not assigned yet")) + App.loc.emptyString
            }
            RowLayout {
                spacing: 8 * appWindow.zoom
                BaseLabel {
                    objectName: "remoteAccessPassword"
                    text: qsTr("Password: %1").arg(root.password) + App.loc.emptyString
                }
                BaseButton {
                    objectName: "remoteAccessNewPassword"
                    text: qsTr("Generate a new password") + App.loc.emptyString
                    onClicked: if (root.server) root.server.generateNewPassword()
                }
            }
            BaseLabel {
                Layout.maximumWidth: 360 * appWindow.zoom
                wrapMode: Text.Wrap
                text: qsTr("On the other computer, connect to this ID with this password, or scan the code.") + App.loc.emptyString
                color: appWindow.uiver === 2 ? appWindow.theme_v2.placeholderTextColor : appWindow.theme.placeholder
            }
        }

        Image {
            id: qr
            objectName: "remoteAccessQrCode"
            visible: root.rcId.length > 0 && root.password.length > 0
            cache: false
            source: visible ? "image://qrcode/remoteControl/" + root.qrRevision : ""
            // Named only once it shows, so a reader knows the code is there.
            Accessible.role: Accessible.Graphic
            Accessible.name: status === Image.Ready ? qsTr("QR code of the pairing link") + App.loc.emptyString : ""
        }
    }
}
