import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../../BaseElements"
import "../../BaseElements/V2"
import ".."

// Version 2 frame: rounded tabs on the page's colour over a raised box.
Rectangle {
    id: root
    property var tools: null
    color: appWindow.theme_v2.bgColor

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 16 * appWindow.zoom
        anchors.rightMargin: 16 * appWindow.zoom
        spacing: 4 * appWindow.zoom

        Item {
            objectName: "bottomPanelTabBar"
            Layout.fillWidth: true
            Layout.preferredHeight: 30 * appWindow.zoom
            Row {
                height: parent.height
                spacing: 4 * appWindow.zoom
                visible: !!root.tools && root.tools.tabs.length > 1
                Repeater {
                    model: root.tools ? root.tools.tabs : []
                    delegate: Rectangle {
                        required property var modelData
                        readonly property bool current: root.tools.currentTab === modelData.id
                        objectName: "bottomPanelTab_" + modelData.id
                        width: label.implicitWidth + 20 * appWindow.zoom
                        height: parent.height
                        radius: 6 * appWindow.zoom
                        color: current ? appWindow.theme_v2.bg300 : "transparent"
                        BaseText_V2 {
                            id: label
                            anchors.centerIn: parent
                            text: modelData.title
                            color: current ? appWindow.theme_v2.textColor : appWindow.theme_v2.bg700
                        }
                        MouseAreaWithHand_V2 {
                            anchors.fill: parent
                            onClicked: root.tools.selectTab(modelData.id)
                        }
                    }
                }
            }
            BaseText_V2 {
                objectName: "bottomPanelClose"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: "\u2715"
                MouseAreaWithHand_V2 {
                    anchors.fill: parent
                    anchors.margins: -4 * appWindow.zoom
                    onClicked: root.tools.closePanel()
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.bottomMargin: 8 * appWindow.zoom
            radius: 8 * appWindow.zoom
            color: appWindow.theme_v2.bg200
            border.color: appWindow.theme_v2.outlineBorderColor
            border.width: 1 * appWindow.zoom
            TabPlace {
                anchors.fill: parent
                anchors.margins: 4 * appWindow.zoom
                tools: root.tools
            }
        }
    }
}
