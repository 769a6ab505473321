import QtQuick
import Qt.labs.settings
import org.veltrane.vlt
import "../Tools"

// The bulk-add test behind the search text "add_many_downloads": silent
// downloads of one address, each asked for once the one before it has been
// created. The address is the user's to put into settings.ini
// ("Addresses/bulkAddTestUrl"); none by default, so nothing is added.
Item {
    id: root
    visible: false

    readonly property string command: "add_many_downloads"
    readonly property int total: 101
    readonly property string address: addresses.bulkAddTestUrl.trim()
    readonly property bool enabled: /^https?:\/\/./i.test(address)
    property bool running: false
    property int createdCount: 0
    property double pendingRequestId: -1

    property Settings addresses: Settings {
        fileName: App.appqSettingsIniFilePath()
        category: "Addresses"
        property string bulkAddTestUrl: ""
    }

    BuildDownloadTools { id: builder }

    // True when the text was the test's command (and so is not a search).
    function runIfCommand(text) {
        if (text !== command)
            return false;
        if (!enabled)
            App.log("[BulkAddTest]: no address is configured, nothing is added");
        else if (!running)
            start();
        return true;
    }

    function start() {
        running = true;
        createdCount = 0;
        requestNext();
    }

    function stop(reason) {
        running = false;
        pendingRequestId = -1;
        if (reason)
            App.log("[BulkAddTest]: stopped after " + createdCount + " downloads: " + reason);
    }

    // Each URL differs in its query: the same URL twice would stop at the
    // question whether to merge with the existing download.
    function urlOf(number) {
        const hash = address.indexOf("#");
        const base = hash >= 0 ? address.substring(0, hash) : address;
        return base + (base.indexOf("?") >= 0 ? "&" : "?") + "n=" + number;
    }

    function requestNext() {
        builder.silentDownload(urlOf(createdCount + 1), id => {
            if (id < 0)
                root.stop("the address can't be downloaded");
            else
                root.pendingRequestId = id;
        });
    }

    Connections {
        target: App.downloads ? App.downloads.creator : null
        function onAdded(id, silentMode) {
            if (!root.running || id !== root.pendingRequestId)
                return;
            root.pendingRequestId = -1;
            if (++root.createdCount < root.total)
                root.requestNext();
            else
                root.stop("");
        }
        function onFailed(id, error, allowedToReport) {
            if (root.running && id === root.pendingRequestId)
                root.stop(error ? error.displayTextShort : "failed");
        }
        function onAborted(id, reason) {
            if (root.running && id === root.pendingRequestId)
                root.stop("aborted");
        }
    }
}
