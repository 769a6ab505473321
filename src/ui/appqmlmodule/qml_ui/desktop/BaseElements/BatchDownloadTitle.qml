import QtQuick

// The filters bar's mark of a shown batch: back to the whole list, and the batch's title.
Row {
    id: root
    property string title
    signal backClicked()
    spacing: 6 * appWindow.zoom

    Image {
        anchors.verticalCenter: parent.verticalCenter
        width: 16 * appWindow.zoom
        height: width
        sourceSize: Qt.size(width, height)
        source: appWindow.theme.batchDownloadIcon
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.backClicked()
        }
    }
    ElidedLabelWithTooltip {
        width: Math.min(implicitWidth, 300 * appWindow.zoom)
        text: root.title
        font.weight: Font.DemiBold
    }
}
