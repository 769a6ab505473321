import QtQuick
import QtQuick.Layouts
import "../BaseElements"

// A labelled input whose text the page stores only while `valid` holds; an
// invalid text is framed in the palette's error colour.
RowLayout {
    id: root
    property string label
    property alias text: field.text
    property alias field: field
    // Whether a text may be stored; asked at each edit, because the edit is
    // announced before bindings on the text are updated.
    property var validator: function(text) { return true; }
    readonly property bool valid: validator(field.text)
    property real fieldWidth: 120
    // Emitted after an edit whose text is valid.
    signal validTextEdited(string text)

    spacing: 8 * appWindow.zoom

    BaseLabel {
        text: root.label
        visible: text.length > 0
        Layout.minimumWidth: 180 * appWindow.zoom
    }

    BaseTextField {
        id: field
        objectName: root.objectName ? root.objectName + "Field" : ""
        Layout.preferredWidth: root.fieldWidth * appWindow.zoom
        onTextEdited: if (root.validator(text)) root.validTextEdited(text)

        Rectangle {
            anchors.fill: parent
            visible: !root.valid
            color: "transparent"
            border.width: 2 * appWindow.zoom
            border.color: appWindow.uiver === 2 ? appWindow.theme_v2.danger : appWindow.theme.errorMessage
            radius: appWindow.uiver === 2 ? 4 * appWindow.zoom : 0
        }
    }
}
