import QtQuick
import QtQuick.Window

// The main window until the QML shell exists: shown by the QML module unless
// the start is hidden.
Window {
    id: mainWindow
    width: 640
    height: 400
    visible: false
    title: "Veltrane"
    color: "#f4f5f7"

    Column {
        anchors.centerIn: parent
        spacing: 12
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Veltrane"
            font.pixelSize: 28
            font.bold: true
            color: "#203040"
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Download manager"
            font.pixelSize: 14
            color: "#506070"
        }
    }
}
