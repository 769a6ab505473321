import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../../BaseElements"

// The file name the download is saved under. Server names may hold line
// breaks: they are shown and edited as one line.
ColumnLayout {
    id: root
    property string fileName
    property string label: qsTr("File name") + App.loc.emptyString
    property bool wrongName: false
    readonly property string editedName: field.text
    signal accepted()
    spacing: 4 * appWindow.zoom

    function oneLine(text) {
        return (text || "").replace(/[\r\n\t]+/g, " ")
    }

    BaseLabel {
        dialogLabel: true
        text: root.label
    }

    BaseTextField {
        id: field
        objectName: "fileNameField"
        Layout.fillWidth: true
        text: root.oneLine(root.fileName)
        // A name the download gives anew (a date added, another version) replaces an edit.
        Connections {
            target: root
            function onFileNameChanged() { field.text = root.oneLine(root.fileName) }
        }
        // A 255-byte name is scrolled inside the field, its end visible.
        onTextChanged: if (!activeFocus) cursorPosition = 0
        onAccepted: root.accepted()
    }

    BaseLabel {
        visible: root.wrongName
        color: appWindow.uiver === 2 ? appWindow.theme_v2.danger : appWindow.theme.errorMessage
        text: qsTr("Invalid file name") + App.loc.emptyString
    }
}
