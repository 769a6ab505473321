import QtQuick
import org.veltrane.vlt

// A link preceded by an icon; `url` opens only when it is a web address.
Row {
    id: root
    property alias text: label.text
    property alias url: label.url
    property url iconSource: appWindow.theme.linkImg
    spacing: 4 * appWindow.zoom

    Image {
        anchors.verticalCenter: parent.verticalCenter
        width: 14 * appWindow.zoom
        height: width
        sourceSize: Qt.size(width, height)
        source: root.iconSource
    }
    BaseHyperLabel {
        id: label
    }
}
