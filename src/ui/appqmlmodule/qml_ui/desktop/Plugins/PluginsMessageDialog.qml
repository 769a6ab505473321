import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"
import "../Dialogs"

// The add-ons' dialogs: a rich text built from escaped manifest texts, OK and
// optionally Cancel. Closing by the title bar or Escape counts as Cancel.
BaseDialog {
    id: root
    objectName: "PluginsMessageDialog"
    property string text
    property bool cancelButtonVisible: false
    signal accepted()
    signal rejected()

    function openWith(dialogTitle, richText, withCancel) {
        title = dialogTitle;
        text = richText;
        cancelButtonVisible = withCancel === true;
        open();
    }

    function accept() { close(); accepted(); }
    function reject() { close(); rejected(); }

    onCloseClick: reject()
    onReturnPressed: accept()

    DialogWrappedLabel {
        objectName: "pluginsMessageText"
        Layout.preferredWidth: 460 * appWindow.zoom
        Layout.maximumWidth: 460 * appWindow.zoom
        text: root.text
        textFormat: Text.RichText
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
            visible: root.cancelButtonVisible
            text: qsTr("Cancel") + App.loc.emptyString
            onClicked: root.reject()
        }
    }
}
