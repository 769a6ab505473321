import QtQuick
import org.veltrane.vlt

// The status bar's sign that a remote application controls this one, or that this one controls another.
Row {
    id: root
    readonly property bool serverEnabled: !!App.rc && !!App.rc.server && App.rc.server.enabled === true
    readonly property bool clientActive: !!App.rc && !!App.rc.client && App.rc.client.active === true
    signal clicked()

    visible: serverEnabled || clientActive
    spacing: 4 * appWindow.zoom

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: 8 * appWindow.zoom
        height: width
        radius: width / 2
        color: "#40ca0a"
    }
    BaseHandCursorLabel {
        text: (root.clientActive ? qsTr("Remote connection") : qsTr("Remote control")) + App.loc.emptyString
        fontSize: 12
        onClicked: root.clicked()
    }
}
