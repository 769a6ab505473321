import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import org.veltrane.vlt
import "../../BaseElements"
import "../../BaseElements/V2"
import "../../Tools"
import "../../MainMenu"
import ".."

// The toolbar of the new interface: selection, sort and filters, the add button, search and the menu.
Item {
    id: root
    objectName: "mainToolbar"
    property string pageId: ""
    readonly property alias mainMenu: mainMenu
    readonly property alias actions: actions
    readonly property var img: appWindow.theme.mainTbImg
    readonly property var model: App.downloads ? App.downloads.model : null

    implicitHeight: row.implicitHeight + 2 * appWindow.theme_v2.mainWindowTopMargin * appWindow.zoom

    SortTools { id: sortTools }
    ToolbarActions {
        id: actions
        sortTools: sortTools
    }
    BulkAddTest { id: bulkAddTest }
    TitleFilterTools {
        id: filterTools
        text: search.text
        onFilterChangedElsewhere: value => search.text = value
    }

    RowLayout {
        id: row
        opacity: appWindow.modalDialogOpened ? 0.3 : 1
        anchors.fill: parent
        anchors.leftMargin: appWindow.theme_v2.mainWindowLeftMargin * appWindow.zoom
        anchors.rightMargin: appWindow.theme_v2.mainWindowRightMargin * appWindow.zoom
        spacing: 12 * appWindow.zoom

        SvgImage_V2 {
            visible: root.pageId !== ""
            Layout.preferredWidth: 20 * appWindow.zoom
            Layout.preferredHeight: 20 * appWindow.zoom
            source: root.img.arrow_left
            imageColor: appWindow.theme_v2.bg1000
            MouseAreaWithHand_V2 {
                anchors.fill: parent
                onClicked: appWindow.stackView.pop()
            }
        }

        RowLayout {
            visible: root.pageId === ""
            spacing: 12 * appWindow.zoom

            Row {
                spacing: 4 * appWindow.zoom
                CheckBox_V2 {
                    id: selectAll
                    objectName: "selectAllCheckBox"
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Select") + App.loc.emptyString
                    tristate: false
                    checkState: root.model ? root.model.allCheckState : Qt.Unchecked
                    nextCheckState: function() {
                        if (root.model)
                            root.model.checkAll(root.model.allCheckState === Qt.Unchecked);
                        return root.model ? root.model.allCheckState : Qt.Unchecked;
                    }
                }
                BaseText_V2 {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "\u25be"
                    MouseAreaWithHand_V2 {
                        anchors.fill: parent
                        anchors.margins: -4 * appWindow.zoom
                        onClicked: selectionMenu.popup(parent, 0, parent.height)
                    }
                }
            }

            ToolbarFlatButton_V2 {
                visible: !actions.hasChecked
                id: sortButton
                objectName: "sortButton"
                title: sortMenu.currentName
                onClicked: sortMenu.popup(sortButton, 0, sortButton.height)
            }
            ToolbarFlatButton_V2 {
                visible: !actions.hasChecked
                id: filterButton
                objectName: "filterButton"
                title: filterMenu.buttonTitle
                onClicked: filterMenu.popup(filterButton, 0, filterButton.height)
            }
            ToolbarFlatButton_V2 {
                visible: actions.hasChecked
                title: qsTr("Start") + App.loc.emptyString
                iconSource: root.img.play_all
                enabled: actions.canStartSelected
                onClicked: actions.startSelected()
            }
            ToolbarFlatButton_V2 {
                visible: actions.hasChecked
                title: qsTr("Pause") + App.loc.emptyString
                iconSource: root.img.pause_all
                enabled: actions.canPauseSelected
                onClicked: actions.pauseSelected()
            }
            ToolbarFlatButton_V2 {
                visible: actions.hasChecked
                title: qsTr("Remove") + App.loc.emptyString
                iconSource: root.img.bin
                enabled: actions.canRemove
                onClicked: actions.removeCurrent()
            }
            ToolbarFlatButton_V2 {
                visible: actions.hasChecked && !actions.rcClientActive
                title: qsTr("Move files") + App.loc.emptyString
                iconSource: root.img.folder
                enabled: actions.canRemove
                onClicked: actions.moveCurrent()
            }
        }

        Item { Layout.fillWidth: true }

        ToolbarFlatButton_V2 {
            objectName: "addDownloadButton"
            visible: root.pageId === ""
            buttonType: ToolbarFlatButton_V2.PrimaryButton
            title: qsTr("Add download") + App.loc.emptyString
            iconSource: root.img.plus
            onClicked: appWindow.openBuildDownloadDialog()
        }
        SearchField_V2 {
            id: search
            objectName: "searchField"
            visible: root.pageId === ""
            Layout.preferredWidth: Math.min(240 * appWindow.zoom, Math.max(120 * appWindow.zoom, root.width / 5))
            placeholderText: qsTr("Search in downloads...") + App.loc.emptyString
            onAccepted: if (bulkAddTest.runIfCommand(text)) text = ""
            Keys.onEscapePressed: {
                text = "";
                appWindow.contentItem.forceActiveFocus();
            }
        }
        Loader {
            active: appWindow.updateSupported
            source: active ? appWindow.shellFile("CheckUpdates.qml") : ""
        }
        Item {
            id: menuButton
            objectName: "mainMenuButton"
            Layout.preferredWidth: 24 * appWindow.zoom
            Layout.preferredHeight: 24 * appWindow.zoom
            SvgImage_V2 {
                anchors.centerIn: parent
                width: 20 * appWindow.zoom
                height: width
                source: root.img.menu
                imageColor: appWindow.theme_v2.bg1000
            }
            Rectangle {
                visible: !appWindow.uiSettingsTools.settings.menuMarkerShown
                anchors.right: parent.right
                anchors.top: parent.top
                width: 7 * appWindow.zoom
                height: width
                radius: width / 2
                color: appWindow.theme_v2.secondary
            }
            MouseAreaWithHand_V2 {
                id: menuArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: {
                    if (mainMenu.opened) {
                        mainMenu.close();
                        return;
                    }
                    mainMenu.margins = 8 * appWindow.zoom;
                    mainMenu.popup(menuButton, menuButton.width - mainMenu.width, menuButton.height);
                }
            }
            BaseToolTip_V2 {
                text: qsTr("Menu and settings") + App.loc.emptyString
                visible: menuArea.containsMouse && !mainMenu.opened
            }
        }
    }

    SelectionMenu_V2 { id: selectionMenu }
    SortMenu_V2 { id: sortMenu; sortTools: sortTools }
    FilterMenu_V2 { id: filterMenu }
    MainMenu {
        id: mainMenu
        height: Math.min(implicitHeight, appWindow.height - 50 * appWindow.zoom)
    }
}
