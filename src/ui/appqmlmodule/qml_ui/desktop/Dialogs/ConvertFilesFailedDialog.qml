import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// The files a conversion could not make; later failures join the open list.
BaseDialog {
    id: root
    objectName: "ConvertFilesFailedDialog"
    property var files: []

    title: qsTr("Conversion failed") + App.loc.emptyString

    function openFor(failed) {
        files = failed ? failed.slice() : []
        open()
    }

    function appendFiles(failed) {
        if (failed)
            files = files.concat(failed.filter(f => files.indexOf(f) < 0))
    }

    function accept() { close() }

    onClosed: files = []
    onCloseClick: close()
    onReturnPressed: close()

    ColumnLayout {
        Layout.preferredWidth: 460 * appWindow.zoom
        Layout.maximumWidth: 460 * appWindow.zoom
        spacing: 6 * appWindow.zoom

        DialogWrappedLabel {
            Layout.fillWidth: true
            text: qsTr("These files could not be converted:") + App.loc.emptyString
        }

        ListView {
            id: filesList
            objectName: "failedFiles"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 160 * appWindow.zoom)
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: root.files
            ScrollBar.vertical: BaseScrollBar {}
            delegate: ElidedLabelWithTooltip {
                required property var modelData
                width: filesList.width - 12 * appWindow.zoom
                elide: Text.ElideMiddle
                text: String(modelData)
                textFormat: Text.PlainText
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            BaseButton {
                objectName: "okButton"
                blueBtn: true
                text: qsTr("OK") + App.loc.emptyString
                onClicked: root.close()
            }
        }
    }
}
