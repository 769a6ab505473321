import QtQuick

// The action button of a row: start, pause, restart, show in folder or scheduler.
Item {
    id: root
    property string buttonType
    property bool locked: false
    signal clicked()

    implicitWidth: 28 * appWindow.zoom
    implicitHeight: 28 * appWindow.zoom
    opacity: locked ? 0.4 : 1

    readonly property string source: {
        switch (buttonType) {
        case "start": return appWindow.theme.play2;
        case "pause": return appWindow.theme.pause2;
        case "restart": return appWindow.theme.restart;
        case "showInFolder": return appWindow.theme.folder;
        case "scheduler": return appWindow.theme.alarm;
        default: return "";
        }
    }

    Image {
        anchors.centerIn: parent
        width: 20 * appWindow.zoom
        height: width
        sourceSize: Qt.size(width, height)
        source: root.source
        visible: root.source.length > 0
    }

    MouseArea {
        anchors.fill: parent
        enabled: !root.locked && root.source.length > 0
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
