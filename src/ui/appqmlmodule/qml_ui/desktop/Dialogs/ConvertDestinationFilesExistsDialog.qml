import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// A conversion whose destination files exist already: overwrite, keep both
// (the new file renamed) or skip them. Closing cancels the conversion, so
// no existing file is ever replaced without a yes.
BaseDialog {
    id: root
    objectName: "ConvertDestinationFilesExistsDialog"
    readonly property var mgr: App.downloads && App.downloads.mgr ? App.downloads.mgr : null
    property int taskId: -1
    property var files: []
    property bool answered: true

    // As the engine numbers the reactions to an existing file.
    readonly property int reactionSkip: 0
    readonly property int reactionOverwrite: 1
    readonly property int reactionRename: 2

    title: qsTr("Destination files exist already") + App.loc.emptyString

    function openFor(id, existing) {
        taskId = id
        files = existing ? existing : []
        answered = false
        open()
    }

    function answer(reaction, abort) {
        if (answered)
            return
        answered = true
        const id = taskId
        const list = root.files.map(() => reaction)
        close()
        if (mgr)
            mgr.sumbitConvertFilesExistsReaction(id, list, abort)
    }

    function reject() { answer(reactionSkip, true) }

    onClosed: reject()
    onCloseClick: reject()

    ColumnLayout {
        Layout.preferredWidth: 480 * appWindow.zoom
        Layout.maximumWidth: 480 * appWindow.zoom
        spacing: 6 * appWindow.zoom

        DialogWrappedLabel {
            Layout.fillWidth: true
            text: qsTr("These files exist already in the destination folder:") + App.loc.emptyString
        }

        ListView {
            id: filesList
            objectName: "existingFiles"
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
            Layout.topMargin: 6 * appWindow.zoom
            spacing: 8 * appWindow.zoom

            BaseButton {
                objectName: "overwriteButton"
                text: qsTr("Overwrite") + App.loc.emptyString
                onClicked: root.answer(root.reactionOverwrite, false)
            }
            BaseButton {
                objectName: "okButton"
                blueBtn: true
                text: qsTr("Keep both") + App.loc.emptyString
                onClicked: root.answer(root.reactionRename, false)
            }
            BaseButton {
                objectName: "skipButton"
                text: qsTr("Skip") + App.loc.emptyString
                onClicked: root.answer(root.reactionSkip, false)
            }
            BaseButton {
                objectName: "cancelButton"
                text: qsTr("Cancel") + App.loc.emptyString
                onClicked: root.reject()
            }
        }
    }
}
