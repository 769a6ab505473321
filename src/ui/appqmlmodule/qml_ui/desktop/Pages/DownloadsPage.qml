import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import org.veltrane.vlt
import "../BaseElements"
import "../BaseElements/V2"

// The main page: toolbar, strips, filters, the list (or its empty state) and the bottom panel.
// Parts that are not in the program yet leave their places empty.
Page {
    id: root
    readonly property bool v2: appWindow.uiver === 2
    readonly property var model: App.downloads ? App.downloads.model : null
    readonly property int rowCount: model ? model.rowCount : 0
    readonly property string searchText: model ? model.downloadsTitleFilter : ""
    readonly property bool filtered: !!model && (searchText.length > 0 || model.downloadsStatesFilter !== 0 || model.tagIdFilter !== 0)
    readonly property bool emptyList: rowCount === 0 && !filtered
    readonly property bool emptySearchResults: rowCount === 0 && filtered
    readonly property var listView: listLoader.item
    property alias keyboardFocusItem: keys
    property bool bannerShown: false
    property bool donateShown: false

    background: Rectangle {
        color: root.v2 ? appWindow.theme_v2.bgColor : appWindow.theme.background
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Loader {
            id: toolbarLoader
            Layout.fillWidth: true
            source: appWindow.shellFile(root.v2 ? "V2/MainToolbar_V2.qml" : "MainToolbar.qml")
            onLoaded: appWindow.mainToolbarHeight = Qt.binding(() => item ? item.height : 0)
        }

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 16 * appWindow.zoom
            visible: root.v2 && (root.bannerShown || root.donateShown)
        }

        Loader {
            Layout.fillWidth: true
            active: !root.v2
            source: active ? appWindow.shellFile("FiltersBar.qml") : ""
        }

        Item {
            id: listArea
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            // Header, then its column widths, then the list: each waits for the one before.
            Loader {
                id: headerLoader
                visible: false
                source: appWindow.shellFile(root.v2 ? "DownloadsList/V2/DownloadsViewHeader_V2.qml" : "DownloadsList/DownloadsViewHeader.qml")
            }
            Loader {
                id: widthsLoader
                visible: false
                active: headerLoader.status === Loader.Ready
                source: active ? appWindow.shellFile("DownloadsList/DownloadsColumnsWidths.qml") : ""
                onLoaded: if (item.header !== undefined) item.header = headerLoader.item
            }
            Loader {
                id: listLoader
                anchors.fill: parent
                visible: !root.emptyList && !root.emptySearchResults
                active: widthsLoader.status === Loader.Ready
                source: active ? appWindow.shellFile(root.v2 ? "DownloadsList/V2/DownloadsListView_V2.qml" : "DownloadsList/DownloadsListView.qml") : ""
                onLoaded: if (item.header !== undefined) item.header = headerLoader.item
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
                    onClicked: appWindow.resetFilters()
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
            Layout.fillWidth: true
            source: appWindow.shellFile("BottomPanel/DownloadsBottomPanel.qml")
            visible: !!item && item.shown === true && appWindow.height > 400 * appWindow.zoom
        }
    }

    function emptySearchResultsText() {
        if (!model)
            return "";
        if (searchText.length > 0) {
            const shown = searchText.length > 100 ? searchText.substring(0, 99) + "..." : searchText;
            return qsTr("No results found for") + App.loc.emptyString + " \"" + shown + "\"";
        }
        if (model.tagIdFilter !== 0) {
            const tags = App.downloads.tags;
            const tag = tags && tags.tag ? tags.tag(model.tagIdFilter) : null;
            return qsTr("No results tagged \"%1\" found").arg(tag && tag.name ? tag.name : "") + App.loc.emptyString;
        }
        if (model.downloadsStatesFilter & 2)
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
        Item {
            DottedBorder_V2 {
                anchors.fill: parent
                anchors.leftMargin: appWindow.theme_v2.mainWindowLeftMargin * appWindow.zoom
                anchors.rightMargin: appWindow.theme_v2.mainWindowRightMargin * appWindow.zoom
                anchors.topMargin: appWindow.theme_v2.mainWindowTopMargin * appWindow.zoom
                anchors.bottomMargin: appWindow.theme_v2.mainWindowBottomMargin * appWindow.zoom
            }
            Column {
                anchors.centerIn: parent
                spacing: 8 * appWindow.zoom
                SvgImage_V2 {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 32 * appWindow.zoom
                    height: width
                    source: appWindow.theme.mainTbImg.plus
                    imageColor: appWindow.theme_v2.bg600
                }
                BaseText_V2 {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Drop files or links here") + App.loc.emptyString
                    fontSize: 16
                    color: appWindow.theme_v2.bg700
                }
                BaseText_V2 {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("or add new download URL.") + App.loc.emptyString
                    color: appWindow.theme_v2.bg600
                }
            }
        }
    }

    DownloadsPageKeys {
        id: keys
        anchors.fill: parent
        page: root
    }

    Component.onCompleted: keys.forceActiveFocus()
}
