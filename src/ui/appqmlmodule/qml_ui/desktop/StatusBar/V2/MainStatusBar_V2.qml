import QtQuick
import QtQml.Models
import QtQuick.Controls
import org.veltrane.vlt
import "../../BaseElements"
import "../../BaseElements/V2"
import ".."

// The status bar of the new interface: the same information, snail mode as a gold strip.
Rectangle {
    id: root
    objectName: "mainStatusBar"
    readonly property alias snail: snail
    readonly property var stats: App.downloads ? App.downloads.stats : null
    readonly property string speedsText: stats ? "\u2193 " + App.speedAsText(stats.totalDownloadSpeed) + "  \u2191 "
                                                 + App.speedAsText(stats.totalUploadSpeed) : ""
    readonly property color modeColor: snail.currentMode === 1 ? appWindow.theme_v2.danger
                                     : snail.currentMode === 2 ? appWindow.theme_v2.amber : appWindow.theme_v2.secondary
    property double modeListClosedAt: 0

    implicitHeight: 32 * appWindow.zoom
    visible: App.ready
    color: appWindow.theme_v2.bgColor
    gradient: snail.snailMode ? appWindow.theme_v2.snailGradient : null

    SnailTools { id: snail }
    TrafficModes { id: modes }
    StatusTextTools { id: statusText }

    Row {
        id: left
        anchors.left: parent.left
        anchors.leftMargin: appWindow.theme_v2.mainWindowLeftMargin * appWindow.zoom
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10 * appWindow.zoom

        Item {
            objectName: "snailButton"
            anchors.verticalCenter: parent.verticalCenter
            width: 24 * appWindow.zoom
            height: 16 * appWindow.zoom
            Image {
                anchors.fill: parent
                sourceSize: Qt.size(width, height)
                source: Qt.resolvedUrl("../images/" + (appWindow.useDarkTheme || snail.snailMode ? "dark/" : "")
                                       + (snail.snailMode ? "snail_on.png" : "snail_off.png"))
            }
            MouseAreaWithHand_V2 {
                id: snailArea
                anchors.fill: parent
                onClicked: snail.toggle()
            }
            BaseToolTip_V2 {
                text: qsTr("Snail mode frees bandwidth without stopping downloads.") + App.loc.emptyString
                visible: snailArea.containsMouse
            }
        }

        Row {
            visible: snail.snailMode
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6 * appWindow.zoom
            BaseText_V2 {
                text: qsTr("Snail mode") + App.loc.emptyString
                color: appWindow.theme_v2.snailTextColor
            }
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 14 * appWindow.zoom
                height: width
                radius: width / 2
                color: "transparent"
                border.color: appWindow.theme_v2.snailTextColor
                BaseText_V2 {
                    anchors.centerIn: parent
                    text: "i"
                    fontSize: 10
                    color: appWindow.theme_v2.snailTextColor
                }
                MouseArea {
                    id: infoArea
                    anchors.fill: parent
                    hoverEnabled: true
                }
                BaseToolTip_V2 {
                    visible: infoArea.containsMouse
                    timeout: -1
                    width: 360 * appWindow.zoom
                    text: qsTr("Snail Mode puts active downloads into sleep mode, freeing up as much Internet bandwidth as possible. When you turn it off, all active downloads will resume at normal speed. Snail Mode is especially useful when your Internet is slow and you need to make a call, for example.") + App.loc.emptyString
                }
            }
        }

        Rectangle {
            id: modeButton
            objectName: "trafficModeButton"
            visible: !snail.snailMode
            anchors.verticalCenter: parent.verticalCenter
            width: modeRow.implicitWidth + 16 * appWindow.zoom
            height: 22 * appWindow.zoom
            radius: 4 * appWindow.zoom
            color: snail.currentMode === 3 ? "transparent" : appWindow.theme_v2.opacityColor(root.modeColor, 0.1)
            border.color: snail.currentMode === 3 ? appWindow.theme_v2.bg300 : root.modeColor
            Row {
                id: modeRow
                anchors.centerIn: parent
                spacing: 8 * appWindow.zoom
                BaseText_V2 { text: root.speedsText }
                BaseText_V2 {
                    text: modes.name(snail.currentMode).toUpperCase()
                    color: root.modeColor
                }
            }
            MouseAreaWithHand_V2 {
                id: modeArea
                anchors.fill: parent
                onClicked: if (Date.now() - root.modeListClosedAt > 300) modeList.open()
            }
            BaseToolTip_V2 {
                text: qsTr("Set the traffic usage mode") + App.loc.emptyString
                visible: modeArea.containsMouse && !modeList.opened
            }

            BaseMenu_V2 {
                id: modeList
                y: -height - 4 * appWindow.zoom
                onClosed: root.modeListClosedAt = Date.now()
                Instantiator {
                    model: modes.modes
                    onObjectAdded: (index, object) => modeList.insertItem(index, object)
                    onObjectRemoved: (index, object) => modeList.removeItem(object)
                    BaseMenuItem_V2 {
                        required property var modelData
                        text: modes.name(modelData) + (hovered ? modes.hoverText(modelData) : "")
                        onTriggered: snail.setMode(modelData)
                    }
                }
            }
        }

        BaseHandCursorLabel {
            visible: appWindow.hasFeature(26) && appWindow.uiSettingsTools.settings.showSupportTheProjectButton
                     && !(appWindow.stackView.currentItem && appWindow.stackView.currentItem.donateShown === true)
            anchors.verticalCenter: parent.verticalCenter
            text: appWindow.uicore.supportTheProjectText
            color: appWindow.theme_v2.primary
            onClicked: if (App.donate) App.donate.onDonateDialogAccepted()
        }
    }

    StatusTextCell {
        anchors.left: left.right
        anchors.leftMargin: 12 * appWindow.zoom
        anchors.right: panelToggle.visible ? panelToggle.left : parent.right
        anchors.rightMargin: 8 * appWindow.zoom
        anchors.verticalCenter: parent.verticalCenter
        tools: statusText
        errorColor: appWindow.theme_v2.danger
        textColor: snail.snailMode ? appWindow.theme_v2.snailTextColor : appWindow.theme_v2.textColor
        fontFamily: appWindow.theme_v2.fontFamily
        fontSize: appWindow.theme_v2.fontSize
    }

    BaseText_V2 {
        id: panelToggle
        objectName: "bottomPanelToggle"
        visible: statusText.bottomPanelAvailable
        anchors.right: parent.right
        anchors.rightMargin: appWindow.theme_v2.mainWindowRightMargin * appWindow.zoom
        anchors.verticalCenter: parent.verticalCenter
        text: statusText.bottomPanelOpened ? "\u25be" : "\u25b4"
        MouseAreaWithHand_V2 {
            anchors.fill: parent
            onClicked: statusText.toggleBottomPanel()
        }
    }
}
