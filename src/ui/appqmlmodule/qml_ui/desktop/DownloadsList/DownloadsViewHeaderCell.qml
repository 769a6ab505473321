import QtQuick

// One header cell of the classic list, with its sort mark.
Rectangle {
    id: root

    property string text: ""
    property bool sortable: false
    property bool sorted: false
    property bool ascending: false
    property real minimumWidth: label.implicitWidth + 24 * appWindow.zoom
    signal clicked()

    color: "transparent"
    clip: true

    Text {
        id: label
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.leftMargin: 6 * appWindow.zoom
        text: root.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        width: Math.min(implicitWidth, parent.width - 22 * appWindow.zoom)
        font.pixelSize: (appWindow.compactView ? 12 : 13) * appWindow.fontZoom
        color: appWindow.theme.tableHeaderItem
    }
    Text {
        visible: root.sorted
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: label.right
        anchors.leftMargin: 4 * appWindow.zoom
        text: root.ascending ? "\u25B4" : "\u25BE"
        textFormat: Text.PlainText
        font.pixelSize: 11 * appWindow.fontZoom
        color: appWindow.theme.tableHeaderItem
    }
    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: appWindow.theme.border
    }
    MouseArea {
        anchors.fill: parent
        enabled: root.sortable
        acceptedButtons: Qt.LeftButton
        onClicked: root.clicked()
    }
}
