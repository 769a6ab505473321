import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"
import "../Tools"

// "Edit tag" and "Add tag": a user tag's name, colour, the file extensions
// whose downloads it takes and the folder they go to.
BaseDialog {
    id: root
    objectName: "EditTagDialog"
    // 0 while adding a tag.
    property int tagId: 0
    property string color
    property string pendingName
    property var pendingExtensions: []
    property string pendingFolder
    readonly property var tagsManager: tagsTools.tagsManager
    readonly property string name: nameField.text.trim()
    readonly property string folder: folderField.text.trim()
    readonly property string error: {
        if (name.length && nameTaken(name))
            return qsTr("A tag with this name already exists.") + App.loc.emptyString
        if (folder.length && !App.tools.isLocalAbsoluteFilePathValid(folder))
            return qsTr("The folder must be an absolute path.") + App.loc.emptyString
        return ""
    }

    title: (tagId ? qsTr("Edit tag") : qsTr("Add tag")) + App.loc.emptyString

    TagsTools { id: tagsTools }

    function openFor(id) {
        const t = tagsManager ? tagsManager.tag(id) : null
        if (!t || t.readOnly)
            return
        tagId = id
        nameField.text = t.name
        color = String(t.color)
        extensionsField.text = t.defaultExtensions.join(", ")
        folderField.text = t.defaultDownloadFolder
        open()
    }

    function openForNew() {
        if (!tagsManager)
            return
        tagId = 0
        nameField.text = ""
        color = tagsTools.newTagColor
        extensionsField.text = ""
        folderField.text = ""
        open()
    }

    function nameTaken(n) {
        const lower = n.toLowerCase()
        return tagsTools.allTags.some(t => t.id !== root.tagId && tagsTools.tagName(t).toLowerCase() === lower)
    }

    // "mp4, .MKV avi" -> ["mp4", "mkv", "avi"], without repeats.
    function extensions() {
        const list = []
        extensionsField.text.split(/[\s,;]+/).forEach(e => {
            const x = e.replace(/^\*?\.+/, "").toLowerCase()
            if (x.length && list.indexOf(x) < 0)
                list.push(x)
        })
        return list
    }

    function apply() {
        if (!name.length || error.length || !tagsManager)
            return
        if (tagId) {
            tagsTools.editTag(tagId, name, color, extensions(), folder)
        } else {
            pendingName = name
            pendingExtensions = extensions()
            pendingFolder = folder
            if (!tagsTools.addTag(name, color))
                pendingName = ""
        }
        close()
    }

    Connections {
        target: root.tagsManager
        // A new tag gets its extensions and folder once the manager made it.
        function onTagAdded(id) {
            const t = root.pendingName.length ? root.tagsManager.tag(id) : null
            if (!t || t.name !== root.pendingName)
                return
            root.pendingName = ""
            if (root.pendingExtensions.length)
                t.defaultExtensions = root.pendingExtensions
            if (root.pendingFolder.length)
                t.defaultDownloadFolder = root.pendingFolder
        }
    }

    onCloseClick: close()
    onReturnPressed: apply()

    GridLayout {
        Layout.preferredWidth: 460 * appWindow.zoom
        columns: 2
        columnSpacing: 10 * appWindow.zoom
        rowSpacing: 8 * appWindow.zoom

        BaseLabel { dialogLabel: true; text: qsTr("Name:") + App.loc.emptyString }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8 * appWindow.zoom
            BaseTextField {
                id: nameField
                objectName: "nameField"
                Layout.fillWidth: true
                focus: true
                maximumLength: 64
                onAccepted: root.apply()
            }
            Rectangle {
                objectName: "colorButton"
                width: 26 * appWindow.zoom
                height: width
                radius: 4 * appWindow.zoom
                color: root.color
                border.width: 1 * appWindow.zoom
                border.color: appWindow.uiver === 2 ? appWindow.theme_v2.editTextBorderColor : appWindow.theme.settingsControlBorder
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: colorDialog.openFor(root.color)
                }
            }
        }

        BaseLabel { dialogLabel: true; text: qsTr("File extensions:") + App.loc.emptyString }
        BaseTextField {
            id: extensionsField
            objectName: "extensionsField"
            Layout.fillWidth: true
            placeholderText: qsTr("e.g. mp4, mkv, avi") + App.loc.emptyString
            onAccepted: root.apply()
        }

        BaseLabel { dialogLabel: true; text: qsTr("Download folder:") + App.loc.emptyString }
        RowLayout {
            Layout.fillWidth: true
            spacing: 6 * appWindow.zoom
            BaseTextField {
                id: folderField
                objectName: "folderField"
                Layout.fillWidth: true
                onAccepted: root.apply()
            }
            PickFileButton {
                folder: true
                dialogTitle: root.title
                currentFolder: App.tools.qmlUrlFromLocalFile(root.folder)
                onPicked: path => folderField.text = path
            }
        }
    }

    BaseLabel {
        objectName: "tagError"
        visible: root.error.length > 0
        text: root.error
        color: appWindow.theme.errorMessage
    }

    RowLayout {
        Layout.alignment: Qt.AlignRight
        spacing: 8 * appWindow.zoom
        BaseButton {
            objectName: "okButton"
            blueBtn: true
            enabled: root.name.length > 0 && root.error.length === 0 && !!root.tagsManager
            text: qsTr("OK") + App.loc.emptyString
            onClicked: root.apply()
        }
        BaseButton {
            objectName: "cancelButton"
            text: qsTr("Cancel") + App.loc.emptyString
            onClicked: root.close()
        }
    }

    TagColorDialog {
        id: colorDialog
        colors: tagsTools.colors
        onColorPicked: c => root.color = c
    }
}
