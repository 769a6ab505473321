import QtQuick
import org.veltrane.vlt 1.0

// A download's small stored preview image. Nothing is made for a download
// without one, which is most rows of a long list.
Item {
    id: root

    property double downloadId: -1
    readonly property var previews: App.downloads && App.downloads.previews ? App.downloads.previews : null
    property bool hasPreview: false
    readonly property bool shown: previewLoader.status === Loader.Ready && previewLoader.item.status === Image.Ready
    visible: hasPreview

    function check() {
        hasPreview = downloadId >= 0 && previews !== null && previews.hasPreview(downloadId);
    }
    onDownloadIdChanged: check()
    Component.onCompleted: check()
    Connections {
        target: root.previews
        function onHasPreviewChanged(id) {
            if (id === root.downloadId || id < 0)
                root.check();
        }
    }

    Loader {
        id: previewLoader
        anchors.fill: parent
        active: root.hasPreview
        sourceComponent: Component {
            Image {
                objectName: "downloadPreviewImage"
                // The previews' own object gives the URL and follows new images.
                readonly property var info: root.previews.preview(root.downloadId)
                source: info ? info.small : ""
                asynchronous: true
                fillMode: Image.PreserveAspectFit
                sourceSize: Qt.size(width, height)
            }
        }
    }
}
