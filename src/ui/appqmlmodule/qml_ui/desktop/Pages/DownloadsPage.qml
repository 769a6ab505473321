import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import org.veltrane.vlt
import "../BaseElements"
import "../Banners"
import "../DownloadsList"
import "../DownloadsList/V2"
import "../Tools"

// The main page: toolbar, strips, filters, the list (or its empty state) and the bottom panel.
// Parts that are not in the program yet leave their places empty.
Page {
    id: root
    readonly property bool v2: appWindow.uiver === 2
    readonly property var model: App.downloads ? App.downloads.model : null
    readonly property int rowCount: model ? model.rowCount : 0
    readonly property string searchText: listViewTools.downloadsTitleFilter
    readonly property bool emptySearchResults: listViewTools.emptySearchResults || listViewTools.emptyTagResults
                                               || listViewTools.emptyActiveDownloadsList || listViewTools.emptyCompleteDownloadsList
    readonly property bool emptyList: rowCount === 0 && !emptySearchResults && listViewTools.parentDownloadIdFilter < 0
    readonly property var listView: listLoader.view
    readonly property alias selectedDownloadsTools: selectedTools
    readonly property alias viewTools: listViewTools
    property alias keyboardFocusItem: keys
    readonly property bool bannerShown: bannersStrip.bannerShown
    readonly property bool donateShown: donateStrip.wantsToShow

    background: Rectangle {
        color: root.v2 ? appWindow.theme_v2.bgColor : appWindow.theme.background
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The banners stand on top of the new toolbar and under the classic one.
        Item {
            id: bannersSlotV2
            Layout.fillWidth: true
            Layout.preferredHeight: bannersStrip.implicitHeight
            visible: root.v2 && root.bannerShown
        }

        Loader {
            id: toolbarLoader
            Layout.fillWidth: true
            source: appWindow.shellFile(root.v2 ? "MainToolbar/V2/MainToolbar_V2.qml" : "MainToolbar/MainToolbar.qml")
            onLoaded: appWindow.mainToolbarHeight = Qt.binding(() => item ? item.height : 0)
        }

        Item {
            id: bannersSlotV1
            Layout.fillWidth: true
            Layout.preferredHeight: bannersStrip.implicitHeight
            visible: !root.v2 && root.bannerShown
        }

        DonateBannerStrip {
            id: donateStrip
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
        }

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 16 * appWindow.zoom
            visible: root.v2 && (root.bannerShown || root.donateShown)
        }

        Loader {
            Layout.fillWidth: true
            active: !root.v2
            // An unloaded bar keeps its last height: the layout must skip it.
            visible: active
            source: active ? appWindow.shellFile("MainToolbar/FiltersBar.qml") : ""
        }

        Item {
            id: listArea
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            Loader {
                anchors.fill: parent
                active: !root.v2
                source: active ? appWindow.shellFile("DownloadPageBackground.qml") : ""
            }

            // The list of the current version; it makes its header and column widths itself.
            Loader {
                id: listLoader
                readonly property var view: item
                anchors.fill: parent
                visible: !root.emptyList && !root.emptySearchResults
                sourceComponent: root.v2 ? listV2 : listV1
            }
            Component {
                id: listV1
                DownloadsListView {
                    selectedDownloadsTools: selectedTools
                    viewTools: listViewTools
                    sortTools: listSortTools
                }
            }
            Component {
                id: listV2
                DownloadsListView_V2 {
                    selectedDownloadsTools: selectedTools
                    viewTools: listViewTools
                    sortTools: listSortTools
                }
            }

            Loader {
                anchors.fill: parent
                active: root.emptyList
                sourceComponent: root.v2 ? emptyV2 : emptyV1
            }

            Column {
                visible: root.emptySearchResults
                anchors.centerIn: parent
                spacing: 12 * appWindow.zoom
                width: Math.min(parent.width - 40 * appWindow.zoom, implicitWidth)

                BaseLabel {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(implicitWidth, listArea.width - 40 * appWindow.zoom)
                    elide: Text.ElideRight
                    fontSize: 24
                    font.weight: Font.Light
                    text: root.emptySearchResultsText()
                }
                BaseHandCursorLabel {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Show all") + App.loc.emptyString
                    color: root.v2 ? appWindow.theme_v2.primary : appWindow.theme.link
                    font.underline: containsMouse
                    onClicked: listViewTools.resetAllFilters()
                }
            }

            DropArea {
                anchors.fill: parent
                enabled: !appWindow.disableDrop
                onEntered: drag => drag.accepted = drag.source === null || drag.source === undefined
                onDropped: drop => App.onDropped(drop)
            }
        }

        Loader {
            id: bottomPanelLoader
            Layout.fillWidth: true
            Layout.preferredHeight: item && item.shown === true ? item.implicitHeight : 0
            source: appWindow.shellFile("BottomPanel/DownloadsBottomPanel.qml")
            visible: !!item && item.shown === true
            onLoaded: item.selection = selectedTools
        }
    }

    // One strip, moved between its two places when the version changes, so a banner keeps its state.
    MainBannersStrip {
        id: bannersStrip
        parent: root.v2 ? bannersSlotV2 : bannersSlotV1
        width: parent ? parent.width : 0
        height: implicitHeight
    }

    SelectedDownloadsTools {
        id: selectedTools
        onDeleteDialogRequested: ids => root.deleteDownloads(ids)
    }
    DownloadsViewTools {
        id: listViewTools
        selectedDownloadsTools: selectedTools
    }
    SortTools { id: listSortTools }

    // The delete key's answer is a setting: ask, delete the files, or only take the rows off the list.
    function deleteDownloads(ids) {
        switch (uiSettingsTools.settings.deleteButtonAction) {
        case 1: selectedTools.removeFromDisk(ids); break;
        case 2: selectedTools.removeFromList(ids); break;
        default: deleteDialog.openWith(d => d.openFor(ids)); break;
        }
    }

    DialogPlace {
        id: deleteDialog
        dialogSource: appWindow.shellFile("Dialogs/DeleteDownloadsDialog.qml")
    }

    function emptySearchResultsText() {
        if (!model)
            return "";
        if (searchText.length > 0) {
            const shown = searchText.length > 100 ? searchText.substring(0, 99) + "..." : searchText;
            return qsTr("No results found for") + App.loc.emptyString + " \"" + shown + "\"";
        }
        if (listViewTools.tagIdFilter !== 0) {
            const tags = App.downloads.tags;
            const tag = tags && tags.tag ? tags.tag(listViewTools.tagIdFilter) : null;
            const name = listViewTools.selectedTagName || (tag && tag.name ? tag.name : "");
            return qsTr("No results tagged \"%1\" found").arg(name) + App.loc.emptyString;
        }
        if (listViewTools.emptyCompleteDownloadsList)
            return qsTr("No completed downloads") + App.loc.emptyString;
        return qsTr("No active downloads") + App.loc.emptyString;
    }

    Component {
        id: emptyV1
        Item {
            DottedBorder {
                anchors.fill: parent
                anchors.margins: 20 * appWindow.zoom
            }
            Column {
                anchors.centerIn: parent
                spacing: 10 * appWindow.zoom
                BaseLabel {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Download list is empty.") + App.loc.emptyString
                    fontSize: 32
                    color: appWindow.theme.emptyListText
                }
                BaseLabel {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Add new download URL.") + App.loc.emptyString
                    fontSize: 22
                    color: appWindow.theme.emptyListText
                }
            }
        }
    }

    Component {
        id: emptyV2
        DownloadsDropArea_V2 {}
    }

    DownloadsPageKeys {
        id: keys
        anchors.fill: parent
        page: root
    }

    Component.onCompleted: keys.forceActiveFocus()
}
