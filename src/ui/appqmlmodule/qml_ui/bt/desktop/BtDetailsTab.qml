import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import org.veltrane.vlt 1.0
import "../../desktop/BaseElements"
import ".."

// The details tab of a torrent: swarm, transfer and torrent facts from the
// module's details, then the trackers with their state.
Item {
    id: root
    objectName: "btDetailsTab"
    property var tools: null
    property var downloadItem: null
    readonly property var details: downloadItem && downloadItem.details && typeof downloadItem.details === "object"
                                   ? downloadItem.details : ({})
    readonly property real zoom: appWindow.zoom

    Tools { id: bt }
    BtStrings { id: s }

    function has(key) { return details[key] !== undefined && details[key] !== null && details[key] !== ""; }
    function countText(now, total) {
        return String(now >= 0 ? now : 0) + (total !== undefined && total >= 0 ? " (" + total + ")" : "");
    }
    readonly property var rows: {
        const d = details, r = [];
        if (has("peers"))
            r.push({ key: "btPeers", name: s.peers, value: countText(d.peers, d.peersTotal) });
        if (has("seeds"))
            r.push({ key: "btSeeds", name: s.seeds, value: countText(d.seeds, d.seedsTotal) });
        // Negative while the module has no peers' pieces to count.
        if (has("availability") && d.availability >= 0)
            r.push({ key: "btAvailability", name: s.availability, value: Number(d.availability).toFixed(2) });
        r.push({ key: "btUploaded", name: s.uploaded,
                 value: bt.bytesText(has("uploaded") ? d.uploaded : (downloadItem ? downloadItem.bytesUploaded : 0)) });
        r.push({ key: "btRatio", name: s.ratio, value: bt.ratioText(has("ratio") ? d.ratio : 0) });
        if (has("pieces"))
            r.push({ key: "btPieces", name: s.pieces,
                     value: d.pieces + (has("pieceSize") ? " \u00d7 " + bt.bytesText(d.pieceSize) : "") });
        if (has("nextAnnounce") && d.nextAnnounce >= 0)
            r.push({ key: "btNextAnnounce", name: s.nextAnnounce,
                     value: Math.floor(d.nextAnnounce / 60) + ":" + String(d.nextAnnounce % 60).padStart(2, "0") });
        if (has("infoHash"))
            r.push({ key: "btInfoHash", name: s.infoHash, value: String(d.infoHash) });
        if (has("comment"))
            r.push({ key: "btComment", name: s.comment, value: String(d.comment) });
        if (has("createdBy"))
            r.push({ key: "btCreatedBy", name: s.createdBy, value: String(d.createdBy) });
        if (has("creationDate"))
            r.push({ key: "btCreationDate", name: s.creationDate, value: String(d.creationDate) });
        if (d.isPrivate === true)
            r.push({ key: "btPrivate", name: s.privateTorrent, value: "\u2713" });
        return r;
    }
    readonly property var trackers: Array.isArray(details.trackers) ? details.trackers : []

    Flickable {
        anchors.fill: parent
        anchors.margins: 10 * root.zoom
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: BaseScrollBar {}

        ColumnLayout {
            id: column
            width: parent.width
            spacing: 4 * root.zoom

            Repeater {
                model: root.rows
                delegate: RowLayout {
                    required property var modelData
                    Layout.fillWidth: true
                    BaseLabel {
                        text: modelData.name + ":"
                        Layout.preferredWidth: 160 * root.zoom
                        elide: Text.ElideRight
                    }
                    BaseLabel {
                        objectName: modelData.key
                        text: modelData.value
                        Layout.fillWidth: true
                        elide: Text.ElideMiddle
                    }
                }
            }

            BaseLabel {
                Layout.topMargin: 8 * root.zoom
                visible: root.downloadItem !== null && root.downloadItem.running
                text: s.trackers + (root.trackers.length ? "" : ": " + s.noTrackers)
                font.bold: true
            }
            Repeater {
                model: root.trackers
                delegate: RowLayout {
                    required property var modelData
                    Layout.fillWidth: true
                    BaseLabel {
                        objectName: "btTrackerUrl"
                        text: String(modelData.url)
                        Layout.fillWidth: true
                        elide: Text.ElideMiddle
                    }
                    BaseLabel {
                        text: modelData.status === 2 ? s.notWorking + (modelData.message ? " (" + modelData.message + ")" : "")
                              : modelData.status === 1 ? s.working : ""
                        Layout.maximumWidth: 260 * root.zoom
                        elide: Text.ElideRight
                    }
                }
            }
        }
    }
}
