import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../../BaseElements"

// Download, download later and cancel of the new-download dialog.
RowLayout {
    id: root
    property bool okEnabled: true
    property bool laterVisible: true
    signal ok()
    signal later()
    signal cancel()
    spacing: 8 * appWindow.zoom

    Item { Layout.fillWidth: true }

    BaseButton {
        objectName: "laterButton"
        visible: root.laterVisible
        enabled: root.okEnabled
        text: qsTr("Download later") + App.loc.emptyString
        onClicked: root.later()
    }

    BaseButton {
        objectName: "okButton"
        blueBtn: true
        enabled: root.okEnabled
        text: qsTr("Download") + App.loc.emptyString
        onClicked: root.ok()
    }

    BaseButton {
        objectName: "cancelButton"
        text: qsTr("Cancel") + App.loc.emptyString
        onClicked: root.cancel()
    }
}
