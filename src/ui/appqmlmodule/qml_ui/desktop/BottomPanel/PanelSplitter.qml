import QtQuick

// A 10-unit strip that resizes the panel; while it is dragged a taller strip
// keeps the cursor when the pointer runs over the border.
Item {
    id: root
    property var panelTools: null
    property real startHeight: 0
    property real startY: 0
    readonly property bool dragging: area.pressed
    height: 10 * appWindow.zoom
    z: 5

    MouseArea {
        id: area
        anchors.fill: parent
        anchors.topMargin: root.dragging ? -45 * appWindow.zoom : 0
        anchors.bottomMargin: root.dragging ? -45 * appWindow.zoom : 0
        cursorShape: Qt.SizeVerCursor
        onPressed: mouse => {
            root.startHeight = root.panelTools.panelHeight;
            root.startY = mapToItem(null, mouse.x, mouse.y).y;
        }
        onPositionChanged: mouse => {
            if (!pressed)
                return;
            const y = mapToItem(null, mouse.x, mouse.y).y;
            root.panelTools.storeHeight(root.startHeight - (y - root.startY));
        }
    }
}
