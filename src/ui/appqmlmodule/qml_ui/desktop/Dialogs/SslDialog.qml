import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// "Warning: potential security risk ahead": a certificate that failed its
// checks, or a host key not seen before. Accepting or refusing answers the
// pending question of App.ignoreSslCertsErrs; closing refuses.
BaseDialog {
    id: root
    objectName: "SslDialog"
    property var request: null
    readonly property bool certificateQuestion: request ? request.cert !== null : false
    readonly property string urlText: request && request.url ? request.url.url.toString() : ""
    readonly property var errors: request ? request.errorsStrings : []

    title: qsTr("Warning: potential security risk ahead") + App.loc.emptyString

    function openFor(pendingRequest) {
        if (!pendingRequest)
            return
        request = pendingRequest
        open()
    }

    function answer(accept) {
        const r = request
        request = null
        close()
        if (r)
            App.ignoreSslCertsErrs.submit(r, accept)
    }

    onCloseClick: answer(false)

    ColumnLayout {
        Layout.preferredWidth: 520 * appWindow.zoom
        Layout.maximumWidth: 520 * appWindow.zoom
        spacing: 8 * appWindow.zoom

        DialogWrappedLabel {
            Layout.fillWidth: true
            text: root.certificateQuestion
                  ? qsTr("The certificate of this address could not be verified:") + App.loc.emptyString
                  : qsTr("The host presented a key that is not known yet:") + App.loc.emptyString
        }

        ElidedLabelWithTooltip {
            objectName: "sslSubject"
            Layout.fillWidth: true
            text: root.certificateQuestion ? root.urlText
                                           : (root.request && root.request.sslHost ? root.request.sslHost.hostAndPort() : "")
            textFormat: Text.PlainText
        }

        Repeater {
            model: root.certificateQuestion ? root.errors : []
            ElidedLabelWithTooltip {
                Layout.fillWidth: true
                color: appWindow.uiver === 2 ? appWindow.theme_v2.danger : appWindow.theme.errorMessage
                text: "• " + modelData
                textFormat: Text.PlainText
            }
        }

        BaseLabel {
            visible: !root.certificateQuestion && root.request !== null
            dialogLabel: true
            text: (qsTr("Algorithm: %1") + App.loc.emptyString).arg(
                      root.request && root.request.sslHost ? root.request.sslHost.algorithm() : "")
        }

        BaseSelectableLabel {
            objectName: "sha1Fingerprint"
            Layout.fillWidth: true
            wrapMode: Text.WrapAnywhere
            text: "SHA-1: " + (root.request ? (root.certificateQuestion ? root.request.cert.sha1Fingerprint()
                                                                         : root.request.sslHost.sha1Fingerprint()) : "")
        }

        BaseSelectableLabel {
            objectName: "sha256Fingerprint"
            Layout.fillWidth: true
            wrapMode: Text.WrapAnywhere
            text: "SHA-256: " + (root.request ? (root.certificateQuestion ? root.request.cert.sha256Fingerprint()
                                                                             : root.request.sslHost.sha256Fingerprint()) : "")
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8 * appWindow.zoom

            BaseButton {
                objectName: "okButton"
                text: qsTr("Accept the risk and continue") + App.loc.emptyString
                onClicked: root.answer(true)
            }
            BaseButton {
                objectName: "cancelButton"
                blueBtn: true
                text: qsTr("Go back") + App.loc.emptyString
                onClicked: root.answer(false)
            }
        }
    }
}
