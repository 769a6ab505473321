import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// "New version is available": its version and changes, and the way to get it.
// Without an updates service in the program it never opens.
BaseDialog {
    id: root
    objectName: "WhatsNewDialog"
    readonly property var updates: App.updates ? App.updates : null
    property string version: ""
    property string changes: ""

    title: qsTr("New version is available") + App.loc.emptyString

    function openFor(newVersion, changesText) {
        if (!updates)
            return
        version = newVersion || ""
        changes = changesText || ""
        open()
    }

    onCloseClick: close()

    ColumnLayout {
        Layout.preferredWidth: 460 * appWindow.zoom
        spacing: 8 * appWindow.zoom

        BaseLabel {
            dialogLabel: true
            textFormat: Text.PlainText
            text: qsTr("Version %1 is available.").arg(root.version) + App.loc.emptyString
        }
        BaseLabel {
            Layout.fillWidth: true
            visible: root.changes !== ""
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: root.changes
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 6 * appWindow.zoom
            spacing: 8 * appWindow.zoom
            BaseButton {
                objectName: "okButton"
                blueBtn: true
                enabled: !!root.updates
                text: qsTr("Update") + App.loc.emptyString
                onClicked: {
                    root.close()
                    appWindow.doDownloadUpdate()
                }
            }
            BaseButton {
                objectName: "cancelButton"
                text: qsTr("Later") + App.loc.emptyString
                onClicked: root.close()
            }
        }
    }
}
