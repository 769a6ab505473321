import QtQuick

// A filter of the filters bar: its name and, when known, how many downloads it keeps.
Rectangle {
    id: root
    property string text
    property int cnt: -1
    property bool selected: false
    signal clicked()

    implicitWidth: row.implicitWidth + 20 * appWindow.zoom
    implicitHeight: 24 * appWindow.zoom
    radius: 12 * appWindow.zoom
    color: selected ? appWindow.theme.filterBtnBackground : "transparent"

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5 * appWindow.zoom
        BaseLabel {
            text: root.text
            fontSize: 13
            color: root.selected ? appWindow.theme.filterBtnSelectedText : appWindow.theme.filterBtnText
        }
        BaseLabel {
            visible: root.cnt >= 0
            text: root.cnt
            fontSize: 13
            color: appWindow.theme.filterBtnPlaceholder
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
