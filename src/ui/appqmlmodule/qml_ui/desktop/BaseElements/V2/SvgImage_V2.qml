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

    // The effect (a texture of the image and a shader) is made only for an
    // icon that shows recoloured: most icons of hidden buttons never do.
    Loader {
        anchors.fill: img
        active: root.recolored && root.visible
        sourceComponent: ColorOverlay {
            source: img
            color: root.imageColor
        }
    }
}
