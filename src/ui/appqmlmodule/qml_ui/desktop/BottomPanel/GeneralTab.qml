import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"
import "../Tools"

// The current download at a glance: status, sizes, dates, links and actions.
Item {
    id: root
    objectName: "generalTab"
    property var tools: null
    property var downloadItem: null
    property real rowSpacing: 6 * appWindow.zoom
    readonly property bool v2: appWindow.uiver === 2
    readonly property string e: App.loc.emptyString
    readonly property string previewUrl: !!downloadItem && String(downloadItem.remotePreviewImgUrl) !== "" ? String(downloadItem.remotePreviewImgUrl) : ""

    DownloadsItemTools2 {
        id: itemTools
        itemId: root.downloadItem ? root.downloadItem.id : -1
    }

    Image {
        id: preview
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 10 * appWindow.zoom
        width: visible ? 90 * appWindow.zoom : 0
        height: width
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        source: previewUrl
        visible: previewUrl !== "" && status === Image.Ready
    }

    // A low panel scrolls the facts rather than cutting them off.
    Flickable {
        id: flick
        anchors.left: preview.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.margins: 10 * appWindow.zoom
        contentHeight: grid.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: BaseScrollBar { policy: flick.contentHeight > flick.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }

        GridLayout {
            id: grid
            width: flick.width
            columns: 2
            columnSpacing: 10 * appWindow.zoom
            rowSpacing: root.rowSpacing

            BaseLabel { text: qsTr("Status:") + e }
            StatusItem { Layout.fillWidth: true; itemTools: itemTools }

            BaseLabel { text: qsTr("Speed:") + e; visible: speedText.visible }
            BaseLabel {
                id: speedText
                visible: itemTools.downloadSpeed > 0 && !itemTools.finished
                text: visible ? App.speedAsText(itemTools.downloadSpeed) : ""
            }

            BaseLabel { text: (itemTools.finished ? qsTr("Total size:") : qsTr("Downloaded:")) + e }
            BaseLabel {
                objectName: "generalTabSize"
                Layout.fillWidth: true
                elide: Text.ElideRight
                text: itemTools.finished ? (itemTools.selectedSize >= 0 ? App.bytesAsText(itemTools.selectedSize) : "")
                    : App.bytesAsText(Math.max(0, itemTools.selectedBytesDownloaded))
                      + (itemTools.selectedSize >= 0 && itemTools.finalDownload ? " / " + App.bytesAsText(itemTools.selectedSize) : "")
                      + (itemTools.downloadProgress >= 0 ? " (" + itemTools.downloadProgress + "%)" : "")
            }

            BaseLabel { text: qsTr("Uploaded:") + e; visible: uploaded.visible }
            BaseLabel {
                id: uploaded
                visible: itemTools.bytesUploaded > 0
                text: visible ? App.bytesAsText(itemTools.bytesUploaded) + " (" + qsTr("ratio: %1").arg(itemTools.ratioText) + e + ")" : ""
            }

            BaseLabel { text: qsTr("Added at:") + e }
            BaseLabel {
                text: root.downloadItem && App.loc ? App.loc.dateTimeToString(root.downloadItem.added, true) : ""
            }

            BaseLabel { text: qsTr("Web page:") + e; visible: itemTools.needToShowWebPageUrl }
            DownloadLink { Layout.fillWidth: true; visible: itemTools.needToShowWebPageUrl; url: itemTools.webPageUrl }

            BaseLabel { text: qsTr("Download link:") + e; visible: itemTools.needToShowResourceUrl }
            DownloadLink { Layout.fillWidth: true; visible: itemTools.needToShowResourceUrl; url: itemTools.resourceUrl }

            BaseLabel { text: qsTr("Saved in:") + e }
            BaseLabel {
                Layout.fillWidth: true
                elide: Text.ElideMiddle
                text: itemTools.destinationPath
            }

            Item { implicitHeight: 1 }
            Row {
                spacing: 10 * appWindow.zoom
                visible: !itemTools.rcClientActive
                BaseButton {
                    text: qsTr("Open") + e
                    visible: itemTools.finished
                    onClicked: App.downloads.mgr.openDownload(itemTools.itemId, -1)
                }
                BaseButton {
                    text: qsTr("Show in folder") + e
                    onClicked: App.downloads.mgr.openDownloadFolder(itemTools.itemId, -1)
                }
            }
        }
    }
}
