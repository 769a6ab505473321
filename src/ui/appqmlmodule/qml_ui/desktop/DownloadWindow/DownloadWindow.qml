import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import CppControls 1.0 as Cpp
import org.veltrane.vlt 1.0
import org.veltrane.vlt.appfeatures
import "../BaseElements"
import "../BottomPanel"
import "../Tools"

// One running download in a window of its own, with its progress on the
// window's taskbar button; it opens minimized so that it never takes focus.
ApplicationWindow {
    id: root
    objectName: "downloadWindow"
    property double downloadId: -1
    readonly property var settings: appWindow.uiSettingsTools.settings
    readonly property string e: App.loc.emptyString
    readonly property bool closeWhenStopped: closeBox.checked
    readonly property int progress: itemTools.progress
    readonly property real margin: 5 * appWindow.zoom

    visible: true
    visibility: Window.Minimized
    flags: Qt.Window
    title: progress >= 0 ? "[" + progress + "%] - " + itemTools.titleSingleLine : itemTools.titleSingleLine
    width: Math.max(closeBox.implicitWidth + 50 * appWindow.zoom, buttons.implicitWidth + 50 * appWindow.zoom, 500 * appWindow.zoom)
    height: content.implicitHeight + 15 * appWindow.zoom
    minimumWidth: width
    minimumHeight: height
    palette: appWindow.palette
    LayoutMirroring.enabled: appWindow.LayoutMirroring.enabled
    LayoutMirroring.childrenInherit: true
    color: appWindow.uiver === 2 ? appWindow.theme_v2.bgColor : appWindow.theme.background

    Component.onCompleted: {
        x = Screen.virtualX + (Screen.width - width) / 2;
        y = Screen.virtualY + (Screen.height - height) / 2;
    }

    Cpp.WindowProgress { progress: root.progress }
    Cpp.WindowAppearanceInOs {
        darkMode: App.useDarkTheme === true
        titleBarBackgroundColor: App.titleBarBackgroundColor
        titleBarTextColor: App.titleBarTextColor
    }

    DownloadsItemTools {
        id: itemTools
        itemId: root.downloadId
        onFinishedChanged: if (openBox.checked) App.downloads.mgr.openDownload(root.downloadId, -1)
    }

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: root.margin
        spacing: 5 * appWindow.zoom

        GridLayout {
            columns: 2
            Layout.fillWidth: true
            BaseLabel { text: qsTr("Web page:") + e; visible: itemTools.needToShowWebPageUrl }
            DownloadLink { Layout.fillWidth: true; visible: itemTools.needToShowWebPageUrl; url: itemTools.webPageUrl }
            BaseLabel { text: qsTr("Resource URL:") + e; visible: resourceLink.visible }
            DownloadLink {
                id: resourceLink
                Layout.fillWidth: true
                visible: itemTools.needToShowResourceUrl && !itemTools.resourceUrl.startsWith("file:")
                url: itemTools.resourceUrl
            }
            BaseLabel { text: qsTr("Saved in") + ":" + e }
            RowLayout {
                Layout.fillWidth: true
                Image {
                    source: appWindow.theme.folder
                    sourceSize.width: 16 * appWindow.zoom
                    sourceSize.height: 16 * appWindow.zoom
                    MouseArea {
                        anchors.fill: parent
                        enabled: appWindow.hasFeature(AppFeatures.OpenFolder) && !appWindow.rcClientActive
                        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                        onClicked: App.downloads.mgr.openDownloadFolder(root.downloadId, -1)
                    }
                }
                BaseLabel { Layout.fillWidth: true; elide: Text.ElideMiddle; text: itemTools.destinationPath }
            }
            BaseLabel { text: qsTr("File size") + ":" + e; visible: itemTools.selectedSize >= 0 }
            BaseLabel { visible: itemTools.selectedSize >= 0; text: visible ? App.bytesAsText(itemTools.selectedSize) : "" }
            BaseLabel { text: qsTr("Resume support") + ":" + e }
            BaseLabel {
                text: (itemTools.resumeSupport === 1 ? qsTr("Yes") : itemTools.resumeSupport === 2 ? qsTr("No") : qsTr("Unknown")) + e
                color: itemTools.resumeSupport === 1 ? "#007700" : itemTools.resumeSupport === 2 ? "#770000" : "#777700"
            }
        }

        ProgressMap {
            objectName: "downloadWindowMap"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 70 * appWindow.zoom
            Layout.preferredHeight: 70 * appWindow.zoom
            Layout.leftMargin: 6 * appWindow.zoom
            Layout.rightMargin: 6 * appWindow.zoom
            visible: itemTools.selectedSize >= 0 && !itemTools.hasChildDownloads
            downloadItem: itemTools.item
        }

        GridLayout {
            columns: 2
            Layout.fillWidth: true
            BaseLabel { text: qsTr("Downloaded") + ":" + e; visible: downloadedText.text !== "" }
            BaseLabel {
                id: downloadedText
                text: itemTools.progress >= 0
                      ? qsTr("%1% [%2]").arg(itemTools.progress).arg(App.bytesAsText(Math.max(0, itemTools.bytesDownloaded))) + e
                      : itemTools.finalDownload ? App.bytesAsText(Math.max(0, itemTools.bytesDownloaded)) : ""
            }
            BaseLabel { text: qsTr("Speed") + ":" + e; visible: speedText.visible }
            BaseLabel {
                id: speedText
                visible: !itemTools.finished && itemTools.downloadSpeed > 0
                text: visible ? App.speedAsText(itemTools.downloadSpeed) : ""
            }
            BaseLabel { text: qsTr("Time remaining") + ":" + e; visible: remainingText.visible }
            BaseLabel {
                id: remainingText
                visible: !itemTools.finished && !itemTools.unknownFileSize && itemTools.indicatorRunning
                         && !itemTools.inCheckingFiles && !itemTools.inMergingFiles && !itemTools.performingLo && itemTools.eta > 0
                text: visible ? JsTools.timeUtils.remainingTime(itemTools.eta) + e : ""
            }
        }

        BaseCheckBox {
            id: openBox
            text: qsTr("Open download when it is completed") + e
        }
        RowLayout {
            BaseCheckBox {
                id: closeBox
                objectName: "closeWhenStoppedBox"
                text: qsTr("Close this window when the download is completed or stopped") + e
                checked: root.settings.closeStandaloneDownloadWindowWhenStopped
            }
            BaseHandCursorLabel {
                visible: closeBox.checked !== root.settings.closeStandaloneDownloadWindowWhenStopped
                fontSize: 12
                color: appWindow.theme.link
                text: (closeBox.checked ? qsTr("Remember to always close by default") : qsTr("Remember to never close by default")) + e
                onClicked: root.settings.closeStandaloneDownloadWindowWhenStopped = closeBox.checked
            }
        }

        RowLayout {
            id: buttons
            Layout.alignment: Qt.AlignRight
            spacing: 5 * appWindow.zoom
            BaseButton { text: qsTr("Hide") + e; onClicked: root.visible = false }
            BaseButton {
                text: qsTr("Show in folder") + e
                visible: !appWindow.rcClientActive
                onClicked: App.downloads.mgr.openDownloadFolder(root.downloadId, -1)
            }
            BaseButton {
                text: qsTr("Open") + e
                visible: !appWindow.rcClientActive && itemTools.finished
                onClicked: App.downloads.mgr.openDownload(root.downloadId, -1)
            }
            BaseButton {
                text: qsTr("Stop") + e
                visible: itemTools.running
                enabled: !itemTools.finished
                onClicked: itemTools.stopDownload()
            }
            BaseButton {
                text: qsTr("Start") + e
                visible: !itemTools.running
                enabled: !itemTools.finished
                onClicked: App.downloads.mgr.startDownload(root.downloadId, true)
            }
        }
    }
}
