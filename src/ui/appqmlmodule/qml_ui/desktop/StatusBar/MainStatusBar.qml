import QtQuick
import QtQuick.Controls
import org.veltrane.vlt
import "../BaseElements"

// The classic status bar: snail mode, traffic mode and speeds, remote control, support, and a text cell.
Rectangle {
    id: root
    objectName: "mainStatusBar"
    readonly property alias snail: snail
    readonly property var stats: App.downloads ? App.downloads.stats : null
    readonly property string speedsText: stats ? "\u2193 " + App.speedAsText(stats.totalDownloadSpeed) + "  \u2191 "
                                                 + App.speedAsText(stats.totalUploadSpeed) : ""

    implicitHeight: 31 * appWindow.zoom
    visible: App.ready
    color: appWindow.theme.statusBar

    SnailTools { id: snail }
    TrafficModes { id: modes }
    StatusTextTools { id: statusText }

    Rectangle {
        anchors.top: parent.top
        width: parent.width
        height: 1 * appWindow.zoom
        color: appWindow.theme.border
    }

    Row {
        id: left
        anchors.left: parent.left
        anchors.leftMargin: 8 * appWindow.zoom
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8 * appWindow.zoom

        Rectangle {
            id: snailButton
            objectName: "snailButton"
            anchors.verticalCenter: parent.verticalCenter
            width: 32 * appWindow.zoom
            height: 23 * appWindow.zoom
            radius: 3 * appWindow.zoom
            border.color: appWindow.theme.snailBtnBorder
            gradient: Gradient {
                GradientStop { position: 0; color: snail.snailMode ? appWindow.theme.snailBtnBackgroundStartChecked : appWindow.theme.snailBtnBackgroundStart }
                GradientStop { position: 1; color: snail.snailMode ? appWindow.theme.snailBtnBackgroundEndChecked : appWindow.theme.snailBtnBackgroundEnd }
            }
            Image {
                anchors.centerIn: parent
                width: 24 * appWindow.zoom
                height: 16 * appWindow.zoom
                sourceSize: Qt.size(width, height)
                source: Qt.resolvedUrl("images/" + (appWindow.useDarkTheme ? "dark/" : "") + (snail.snailMode ? "snail_on.png" : "snail_off.png"))
            }
            MouseArea {
                id: snailArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: snail.toggle()
            }
            BaseToolTip {
                text: qsTr("Snail mode frees bandwidth without stopping downloads.") + App.loc.emptyString
                visible: snailArea.containsMouse
            }
        }

        BaseLabel {
            visible: snail.snailMode
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Snail mode") + App.loc.emptyString
        }

        ComboBox {
            id: modeCombo
            objectName: "trafficModeCombo"
            visible: !snail.snailMode
            anchors.verticalCenter: parent.verticalCenter
            height: 23 * appWindow.zoom
            width: Math.max(180 * appWindow.zoom, speedsLabel.implicitWidth + 40 * appWindow.zoom)
            model: modes.modes
            currentIndex: Math.max(0, modes.modes.indexOf(snail.currentMode))
            onActivated: index => snail.setMode(modes.modes[index])

            contentItem: BaseLabel {
                id: speedsLabel
                leftPadding: 8 * appWindow.zoom
                verticalAlignment: Text.AlignVCenter
                text: root.speedsText
            }
            background: Rectangle {
                radius: 3 * appWindow.zoom
                color: appWindow.theme.background
                border.color: appWindow.theme.border
            }
            delegate: ItemDelegate {
                id: modeRow
                required property var modelData
                required property int index
                width: modeCombo.width
                highlighted: modeCombo.highlightedIndex === index
                contentItem: Row {
                    spacing: 8 * appWindow.zoom
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 10 * appWindow.zoom
                        height: width
                        radius: 2 * appWindow.zoom
                        color: modeRow.modelData === 3 ? appWindow.theme.highMode
                             : modeRow.modelData === 2 ? appWindow.theme.mediumMode : appWindow.theme.lowMode
                    }
                    BaseLabel { text: modes.name(modeRow.modelData) }
                }
                BaseToolTip {
                    text: modes.tooltip(modeRow.modelData)
                    visible: modeRow.hovered
                }
            }
        }

        Image {
            id: rcIndicator
            readonly property bool clientActive: appWindow.rcClientActive
            readonly property bool serverEnabled: !!App.rc && !!App.rc.server && App.rc.server.enabled === true
            visible: clientActive || serverEnabled
            anchors.verticalCenter: parent.verticalCenter
            width: 16 * appWindow.zoom
            height: width
            sourceSize: Qt.size(width, height)
            source: appWindow.theme.linkImg
            MouseArea {
                id: rcArea
                anchors.fill: parent
                hoverEnabled: true
            }
            BaseToolTip {
                visible: rcArea.containsMouse
                text: rcIndicator.clientActive ? qsTr("Remote control mode is enabled") + App.loc.emptyString
                                               : qsTr("Remote access to %1 is enabled").arg(appWindow.shortDisplayName) + App.loc.emptyString
                                                 + (App.rc && App.rc.server && App.rc.server.statusString ? "\n" + App.rc.server.statusString : "")
            }
        }

        BaseHandCursorLabel {
            visible: appWindow.hasFeature(26) && appWindow.uiSettingsTools.settings.showSupportTheProjectButton
                     && !(appWindow.stackView.currentItem && appWindow.stackView.currentItem.donateShown === true)
            anchors.verticalCenter: parent.verticalCenter
            text: appWindow.uicore.supportTheProjectText
            color: appWindow.theme.link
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
        errorColor: appWindow.theme.errorMessage
        textColor: appWindow.theme.foreground
    }

    BaseHandCursorLabel {
        id: panelToggle
        objectName: "bottomPanelToggle"
        visible: statusText.bottomPanelAvailable
        anchors.right: parent.right
        anchors.rightMargin: 10 * appWindow.zoom
        anchors.verticalCenter: parent.verticalCenter
        text: statusText.bottomPanelOpened ? "\u25be" : "\u25b4"
        onClicked: statusText.toggleBottomPanel()
    }
}
