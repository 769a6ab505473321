import QtQuick

// The tag chip of a row: the tag's colour and its name as plain text.
Rectangle {
    id: root
    property string tagName
    property color tagColor: appWindow.theme.primary
    implicitWidth: label.implicitWidth + 12 * appWindow.zoom
    implicitHeight: 18 * appWindow.zoom
    radius: 3 * appWindow.zoom
    color: Qt.rgba(tagColor.r, tagColor.g, tagColor.b, 0.2)
    border.color: tagColor

    BaseLabel {
        id: label
        anchors.centerIn: parent
        text: root.tagName
        fontSize: 11
        elide: Text.ElideRight
        width: Math.min(implicitWidth, 120 * appWindow.zoom)
    }
}
