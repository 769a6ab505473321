import QtQuick

// Covers the window while a modal dialog is open and swallows the mouse.
Rectangle {
    color: appWindow.theme.modalDimmingEffect
    opacity: 0.6
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onWheel: wheel => wheel.accepted = true
    }
}
