import QtQuick

// A tag filter button: the tag's colour, its name and how many downloads carry it.
BaseFilterButton {
    id: root
    property color tagColor: appWindow.theme.primary
    property int tagId: 0

    Rectangle {
        anchors.left: parent.left
        anchors.leftMargin: 2 * appWindow.zoom
        anchors.verticalCenter: parent.verticalCenter
        width: 6 * appWindow.zoom
        height: width
        radius: width / 2
        color: root.tagColor
    }
}
