import QtQuick

// Window dragging by the toolbar is for frameless windows of another platform; here it stays inactive.
MouseArea {
    enabled: false
    acceptedButtons: Qt.NoButton
}
