import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// "OK to remove tag?": the tag goes only on OK; the list's filter on it is
// reset first, so the list never stays filtered by a tag that is gone.
BaseDialog {
    id: root
    objectName: "RemoveTagDialog"
    readonly property var tags: App.downloads && App.downloads.tags ? App.downloads.tags : null
    property int tagId: 0
    property string tagName

    title: qsTr("OK to remove tag?") + App.loc.emptyString

    // False for a tag that is unknown or built in.
    function openFor(id) {
        const tag = tags ? tags.tag(id) : null
        if (!tag || tag.readOnly)
            return false
        tagId = id
        tagName = tag.name
        open()
        return true
    }

    function accept() {
        close()
        if (!tags)
            return
        const model = App.downloads.model
        if (model && model.tagIdFilter === tagId)
            model.tagIdFilter = 0
        tags.removeTag(tagId)
    }

    function reject() { close() }

    onCloseClick: reject()
    onReturnPressed: accept()

    DialogWrappedLabel {
        objectName: "removeTagText"
        Layout.preferredWidth: 380 * appWindow.zoom
        Layout.maximumWidth: 380 * appWindow.zoom
        text: (qsTr("The tag \"%1\" will be removed from every download.") + App.loc.emptyString).arg(root.tagName)
        textFormat: Text.PlainText
    }

    RowLayout {
        Layout.alignment: Qt.AlignRight
        Layout.topMargin: 6 * appWindow.zoom
        spacing: 8 * appWindow.zoom
        BaseButton {
            objectName: "okButton"
            blueBtn: true
            text: qsTr("OK") + App.loc.emptyString
            onClicked: root.accept()
        }
        BaseButton {
            objectName: "cancelButton"
            text: qsTr("Cancel") + App.loc.emptyString
            onClicked: root.reject()
        }
    }
}
