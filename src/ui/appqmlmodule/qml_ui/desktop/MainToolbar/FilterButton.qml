import QtQuick
import "../BaseElements"

// One button of the classic filters bar: a title with a count, in a tag's colour when it is a tag.
Rectangle {
    id: root
    property string title
    property int count: -1
    property bool selected: false
    property color tagColor: "transparent"
    readonly property bool isTag: tagColor.a > 0
    signal clicked()
    signal rightClicked()

    implicitWidth: label.implicitWidth + 16 * appWindow.zoom
    implicitHeight: 24 * appWindow.zoom
    radius: 3 * appWindow.zoom
    color: selected ? (isTag ? tagColor : appWindow.theme.filterBtnBackground) : "transparent"
    border.color: isTag ? tagColor : "transparent"

    BaseLabel {
        id: label
        anchors.centerIn: parent
        text: root.title + (root.count >= 0 ? " (" + root.count + ")" : "")
        textFormat: Text.PlainText
        color: root.isTag ? (root.selected ? "#ffffff" : root.tagColor)
                          : root.selected ? appWindow.theme.filterBtnSelectedText : appWindow.theme.filterBtnText
        fontSize: 13
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: Qt.PointingHandCursor
        onClicked: mouse => mouse.button === Qt.RightButton ? root.rightClicked() : root.clicked()
    }
}
