import QtQuick
import QtQuick.Shapes

// The dashed frame of drop areas.
Shape {
    id: root
    property color color: appWindow.theme.dottedBorder
    property real lineWidth: 2 * appWindow.zoom
    property real radius: 0

    ShapePath {
        strokeColor: root.color
        strokeWidth: root.lineWidth
        strokeStyle: ShapePath.DashLine
        dashPattern: [3, 3]
        fillColor: "transparent"
        startX: root.lineWidth / 2
        startY: root.lineWidth / 2
        PathLine { x: root.width - root.lineWidth / 2; y: root.lineWidth / 2 }
        PathLine { x: root.width - root.lineWidth / 2; y: root.height - root.lineWidth / 2 }
        PathLine { x: root.lineWidth / 2; y: root.height - root.lineWidth / 2 }
        PathLine { x: root.lineWidth / 2; y: root.lineWidth / 2 }
    }
}
