import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// What the download's module tells about it; a torrent shows the torrent page.
Item {
    id: root
    objectName: "detailsTab"
    property var tools: null
    property var downloadItem: null
    readonly property var details: downloadItem ? downloadItem.details : null
    // The torrent pages come with their own files; without them the plain list shows.
    readonly property string btPage: appWindow.btSupported && typeof qmlShellFiles !== "undefined"
                                     && qmlShellFiles.indexOf("bt/desktop/BtDetailsTab.qml") >= 0 ? "qrc:/qml_ui/bt/desktop/BtDetailsTab.qml" : ""
    readonly property var entries: {
        if (!details || typeof details !== "object")
            return [];
        return Object.keys(details).map(k => ({ name: k, value: String(details[k]) }));
    }

    Loader {
        id: btLoader
        anchors.fill: parent
        active: root.btPage !== "" && !!root.downloadItem && root.downloadItem.moduleUid === "downloadstorrent"
        source: active ? root.btPage : ""
        onLoaded: if (item.hasOwnProperty("downloadItem")) item.downloadItem = Qt.binding(() => root.downloadItem)
    }
    ListView {
        anchors.fill: parent
        anchors.margins: 10 * appWindow.zoom
        visible: !btLoader.active
        model: root.entries
        clip: true
        delegate: RowLayout {
            required property var modelData
            width: ListView.view.width
            BaseLabel { text: modelData.name + ":"; Layout.preferredWidth: 160 * appWindow.zoom; elide: Text.ElideRight }
            BaseLabel { text: modelData.value; Layout.fillWidth: true; elide: Text.ElideRight }
        }
    }
}
