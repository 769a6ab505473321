import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// The hosts the download talks to.
Item {
    id: root
    objectName: "connectionsTab"
    property var tools: null
    property var downloadItem: null
    readonly property var connections: downloadItem ? downloadItem.connectionsModel() : null
    readonly property string e: App.loc.emptyString

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 5 * appWindow.zoom
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            TablesHeaderItem { text: qsTr("Host") + e; Layout.fillWidth: true }
            TablesHeaderItem { text: qsTr("Port") + e; Layout.preferredWidth: 90 * appWindow.zoom }
            TablesHeaderItem { text: qsTr("Connections") + e; Layout.preferredWidth: 120 * appWindow.zoom }
        }
        ListView {
            id: list
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: root.connections
            delegate: RowLayout {
                required property string host
                required property int port
                required property int connectionCount
                width: ListView.view.width
                BaseLabel { text: host; Layout.fillWidth: true; elide: Text.ElideRight; leftPadding: 6 * appWindow.zoom }
                BaseLabel { text: String(port); Layout.preferredWidth: 90 * appWindow.zoom }
                BaseLabel { text: String(connectionCount); Layout.preferredWidth: 120 * appWindow.zoom }
            }
            BaseLabel {
                objectName: "noConnections"
                anchors.centerIn: parent
                visible: list.count === 0
                text: qsTr("There are no connections") + e
            }
        }
    }
}
