import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// Version 1 frame: a bordered box with the tab bar and the current tab.
Rectangle {
    id: root
    property var tools: null
    color: appWindow.theme.background
    border.color: appWindow.theme.border
    border.width: 1 * appWindow.zoom

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 5 * appWindow.zoom
        spacing: 0

        Rectangle {
            objectName: "bottomPanelTabBar"
            Layout.fillWidth: true
            Layout.preferredHeight: 28 * appWindow.zoom
            color: appWindow.theme.bottomPanelBar
            // The close button stays reachable even with a single tab.
            Row {
                anchors.left: parent.left
                anchors.leftMargin: 5 * appWindow.zoom
                height: parent.height
                spacing: 15 * appWindow.zoom
                visible: !!root.tools && root.tools.tabs.length > 1
                Repeater {
                    model: root.tools ? root.tools.tabs : []
                    delegate: Item {
                        required property var modelData
                        readonly property bool current: root.tools.currentTab === modelData.id
                        objectName: "bottomPanelTab_" + modelData.id
                        width: label.implicitWidth + 20 * appWindow.zoom
                        height: parent.height
                        BaseLabel {
                            id: label
                            anchors.centerIn: parent
                            text: modelData.title
                            color: current ? appWindow.theme.bottomPanelSelectedTabText : appWindow.theme.bottomPanelTabText
                        }
                        Rectangle {
                            visible: current
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 3 * appWindow.zoom
                            color: appWindow.theme.foreground
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.tools.selectTab(modelData.id)
                        }
                    }
                }
            }
            BaseLabel {
                objectName: "bottomPanelClose"
                anchors.right: parent.right
                anchors.rightMargin: 8 * appWindow.zoom
                anchors.verticalCenter: parent.verticalCenter
                text: "\u2715"
                color: appWindow.theme.foreground
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -4 * appWindow.zoom
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.tools.closePanel()
                }
            }
        }

        TabPlace {
            Layout.fillWidth: true
            Layout.fillHeight: true
            tools: root.tools
        }
    }
}
