import QtQuick
import org.veltrane.vlt 1.0

// Texts of the torrent pages, from the "torrents" translations.
QtObject {
    function tr(text) {
        return (App.my_BT_qsTranslate ? App.my_BT_qsTranslate("torrents", text) : text) + App.loc.emptyString;
    }
    readonly property string uploaded: tr("Uploaded")
    readonly property string ratio: tr("Ratio")
    readonly property string peers: tr("Peers")
    readonly property string seeds: tr("Seeds")
    readonly property string availability: tr("Availability")
    readonly property string infoHash: tr("Info hash")
    readonly property string pieces: tr("Pieces")
    readonly property string trackers: tr("Trackers")
    readonly property string nextAnnounce: tr("Next announce")
    readonly property string comment: tr("Comment")
    readonly property string createdBy: tr("Created by")
    readonly property string creationDate: tr("Creation date")
    readonly property string privateTorrent: tr("Private torrent")
    readonly property string uploadPaused: tr("Upload paused")
    readonly property string seeding: tr("Seeding")
    readonly property string addTrackers: tr("Add trackers")
    readonly property string addTrackersHint: tr("One tracker URL per line (http, https or udp)")
    readonly property string forceReannounce: tr("Force reannounce")
    readonly property string disableSeeding: tr("Disable seeding")
    readonly property string ignoreRatio: tr("Ignore upload ratio limit")
    readonly property string maxRatio: tr("Maximum upload ratio")
    readonly property string startSeeding: tr("Start seeding of all finished torrents")
    readonly property string stopSeeding: tr("Stop seeding of all torrents")
    readonly property string makeDefault: tr("Make %1 your default torrent client")
    readonly property string checkDefaultAtStart: tr("Check at startup whether %1 is the default torrent client")
    readonly property string listenPort: tr("Port for incoming connections")
    readonly property string torrentsTitle: tr("BitTorrent")
    readonly property string noTrackers: tr("No trackers")
    readonly property string working: tr("Working")
    readonly property string notWorking: tr("Not working")
}
