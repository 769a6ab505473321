import QtQuick
import QtQuick.Controls
import org.veltrane.vlt
import "../BaseElements"
import "../Tools"
import "../MainMenu"

// The toolbar of the classic interface at the top of the downloads page.
Rectangle {
    id: root
    objectName: "mainToolbar"
    // Set while a page is pushed over the downloads page: only a back arrow then.
    property string pageId: ""
    readonly property alias mainMenu: mainMenu
    readonly property alias searchField: search
    readonly property alias actions: actions
    readonly property var img: appWindow.theme.mainTbImg

    implicitHeight: 50 * appWindow.zoom
    color: appWindow.theme.toolbarBackground

    SortTools {
        id: sortTools
        userDefinedOrderAllowed: appWindow.uiver === 1 && appWindow.uiSettingsTools.settings.enableUserDefinedOrderOfDownloads
    }
    ToolbarActions {
        id: actions
        sortTools: sortTools
        onSwitchToUserOrderAsked: userOrderQuestion.open()
    }
    UserOrderQuestion {
        id: userOrderQuestion
        onAccepted: actions.switchToUserOrder()
    }

    component TbButton: ToolBarButton {
        width: 50 * appWindow.zoom
        height: 50 * appWindow.zoom
    }

    Item {
        anchors.fill: parent
        opacity: appWindow.modalDialogOpened ? 0.3 : 1

        TbButton {
            visible: root.pageId !== ""
            source: root.img.arrow_left
            onClicked: appWindow.stackView.pop()
        }

        Row {
            visible: root.pageId === ""
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter

            Item {
                objectName: "addDownloadButton"
                width: 50 * appWindow.zoom
                height: 50 * appWindow.zoom
                Rectangle {
                    anchors.centerIn: parent
                    width: 36 * appWindow.zoom
                    height: width
                    radius: 4 * appWindow.zoom
                    color: appWindow.theme.primary
                    Image {
                        anchors.centerIn: parent
                        width: 24 * appWindow.zoom
                        height: width
                        sourceSize: Qt.size(width, height)
                        source: root.img.plus
                    }
                }
                MouseArea {
                    id: addArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: appWindow.openBuildDownloadDialog()
                }
                BaseToolTip {
                    text: qsTr("Add new download...") + App.loc.emptyString
                    visible: addArea.containsMouse
                }
            }

            TbButton {
                objectName: "startAllButton"
                visible: !actions.hasChecked
                enabled: actions.canStartAll
                source: root.img.play_all
                tooltipText: qsTr("Start all") + App.loc.emptyString
                onClicked: actions.startAll()
            }
            TbButton {
                objectName: "startSelectedButton"
                visible: actions.hasChecked
                enabled: actions.canStartSelected
                source: root.img.play_check
                tooltipText: qsTr("Start selected") + App.loc.emptyString
                onClicked: actions.startSelected()
            }
            TbButton {
                objectName: "pauseAllButton"
                visible: !actions.hasChecked
                enabled: actions.canPauseAll
                source: root.img.pause_all
                tooltipText: qsTr("Pause all") + App.loc.emptyString
                onClicked: actions.pauseAll()
            }
            TbButton {
                objectName: "pauseSelectedButton"
                visible: actions.hasChecked
                enabled: actions.canPauseSelected
                source: root.img.pause_check
                tooltipText: qsTr("Pause selected") + App.loc.emptyString
                onClicked: actions.pauseSelected()
            }
            TbButton {
                objectName: "deleteButton"
                enabled: actions.canRemove
                source: actions.hasChecked ? root.img.bin_check : root.img.bin
                tooltipText: qsTr("Delete selected") + App.loc.emptyString
                onClicked: actions.removeCurrent()
            }
            TbButton {
                objectName: "moveButton"
                visible: !actions.rcClientActive
                enabled: actions.canRemove
                source: actions.hasChecked ? root.img.folder_check : root.img.folder
                tooltipText: qsTr("Move to...") + App.loc.emptyString
                onClicked: actions.moveCurrent()
            }
            TbButton {
                visible: actions.userOrderEnabled
                enabled: actions.canMoveUp
                source: root.img.up
                tooltipText: qsTr("Move downloads up") + App.loc.emptyString
                onClicked: actions.moveUp()
            }
            TbButton {
                visible: actions.userOrderEnabled
                enabled: actions.canMoveDown
                source: root.img.down
                tooltipText: qsTr("Move downloads down") + App.loc.emptyString
                onClicked: actions.moveDown()
            }
        }

        Row {
            visible: root.pageId === ""
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter

            Loader {
                active: appWindow.updateSupported
                anchors.verticalCenter: parent.verticalCenter
                source: active ? appWindow.shellFile("CheckUpdates.qml") : ""
            }
            SearchField {
                id: search
                anchors.verticalCenter: parent.verticalCenter
            }
            TbButton {
                id: menuButton
                objectName: "mainMenuButton"
                source: root.img.menu
                indicator: !appWindow.uiSettingsTools.settings.menuMarkerShown
                tooltipText: mainMenu.opened ? "" : qsTr("Main menu") + App.loc.emptyString
                onClicked: mainMenu.opened ? mainMenu.close() : mainMenu.popup(menuButton, menuButton.width - mainMenu.width, menuButton.height)
            }
        }
    }

    MainMenu { id: mainMenu }

    // While the search has the focus, the first press anywhere drops it and goes on.
    MouseArea {
        parent: appWindow.contentItem
        anchors.fill: parent
        z: 1000
        visible: search.hasFocus
        onPressed: mouse => {
            mouse.accepted = false;
            search.dropFocus();
        }
    }
}
