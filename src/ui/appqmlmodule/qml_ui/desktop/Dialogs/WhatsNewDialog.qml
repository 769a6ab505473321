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

    // The version in bold, then the changes (rich text may come) indented, one
    // HTML line per line.
    function richText(v, changes) {
        const lines = String(changes).split(/\r?\n/).join("<br>")
        return "<b>" + qsTr("What's new in %1").arg(v) + "</b>"
               + "<div style='margin-left:16px'>" + lines + "</div>"
    }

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
            objectName: "whatsNewText"
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            textFormat: Text.RichText
            text: root.richText(root.version, root.changes) + App.loc.emptyString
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
