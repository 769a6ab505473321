import QtQuick
import Qt5Compat.GraphicalEffects

// An icon drawn at its shown size; `imageColor` recolours it.
Item {
    id: root
    property alias source: img.source
    property color imageColor: "transparent"
    readonly property bool recolored: imageColor.a > 0
    property alias status: img.status

    implicitWidth: img.implicitWidth
    implicitHeight: img.implicitHeight

    Image {
        id: img
        anchors.fill: parent
        sourceSize: Qt.size(root.width > 0 ? root.width : 16, root.height > 0 ? root.height : 16)
        fillMode: Image.PreserveAspectFit
        visible: !root.recolored
    }

    ColorOverlay {
        anchors.fill: img
        source: img
        color: root.imageColor
        visible: root.recolored
    }
}
