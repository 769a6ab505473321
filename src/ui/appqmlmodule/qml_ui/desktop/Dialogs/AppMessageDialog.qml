import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// The application's message box: a text with OK and, optionally, Cancel.
BaseDialog {
    id: root
    objectName: "AppMessageDialog"
    property string text
    property string okButtonText: qsTr("OK") + App.loc.emptyString
    property string cancelButtonText: qsTr("Cancel") + App.loc.emptyString
    property bool cancelButtonVisible: false
    property bool counted: false
    signal accepted()
    signal rejected()

    title: appWindow.displayName

    function accept() {
        close()
        accepted()
    }

    function reject() {
        close()
        rejected()
    }

    // The window counts open message dialogs (appMessageDialogsOpened).
    function count(delta) {
        if (typeof appWindow.appMessageDialogsOpened === "number")
            appWindow.appMessageDialogsOpened += delta
    }

    onOpened: if (!counted) { counted = true; count(1) }
    onClosed: if (counted) { counted = false; count(-1) }
    Component.onDestruction: if (counted) count(-1)
    onCloseClick: reject()
    onReturnPressed: accept()

    DialogWrappedLabel {
        objectName: "messageText"
        Layout.preferredWidth: 420 * appWindow.zoom
        Layout.maximumWidth: 420 * appWindow.zoom
        text: root.text
        textFormat: Text.PlainText
    }

    RowLayout {
        Layout.alignment: Qt.AlignRight
        spacing: 8 * appWindow.zoom

        BaseButton {
            objectName: "okButton"
            text: root.okButtonText
            blueBtn: true
            onClicked: root.accept()
        }

        BaseButton {
            objectName: "cancelButton"
            visible: root.cancelButtonVisible
            text: root.cancelButtonText
            onClicked: root.reject()
        }
    }

}
