import QtQuick

// A label that looks clickable and reports the click.
BaseLabel {
    id: root
    signal clicked()
    property alias containsMouse: area.containsMouse

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
