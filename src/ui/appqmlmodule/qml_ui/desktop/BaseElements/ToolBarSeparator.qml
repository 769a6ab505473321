import QtQuick

Rectangle {
    implicitWidth: 1 * appWindow.zoom
    implicitHeight: 24 * appWindow.zoom
    color: appWindow.theme.border
    opacity: 0.3
}
