import QtQuick

// One header cell; shows the sort direction while its column is the sort key.
Rectangle {
    id: root
    property string text
    property bool sortable: true
    property bool sorted: false
    property bool sortAscending: true
    property bool showBorder: true
    signal clicked()

    implicitHeight: 26 * appWindow.zoom
    color: "transparent"

    BaseLabel {
        id: label
        anchors.left: parent.left
        anchors.leftMargin: 6 * appWindow.zoom
        anchors.right: arrow.left
        anchors.verticalCenter: parent.verticalCenter
        text: root.text
        elide: Text.ElideRight
        color: appWindow.uiver === 2 ? appWindow.theme_v2.bg700 : appWindow.theme.tableHeaderItem
        fontSize: 12
    }

    Image {
        id: arrow
        anchors.right: parent.right
        anchors.rightMargin: 6 * appWindow.zoom
        anchors.verticalCenter: parent.verticalCenter
        width: root.sorted ? 8 * appWindow.zoom : 0
        height: 6 * appWindow.zoom
        sourceSize: Qt.size(8 * appWindow.zoom, height)
        visible: root.sorted
        source: root.sortAscending ? appWindow.theme.arrowUpListImg : appWindow.theme.arrowDownListImg
    }

    Rectangle {
        visible: root.showBorder
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 1 * appWindow.zoom
        height: parent.height * 0.6
        color: appWindow.uiver === 2 ? appWindow.theme_v2.outlineBorderColor : appWindow.theme.border
    }

    MouseArea {
        anchors.fill: parent
        enabled: root.sortable
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
