import QtQuick
import org.veltrane.vlt 1.0

// Helpers of the torrent pages: the module, its custom info and its commands.
QtObject {
    id: root
    readonly property string moduleUid: "downloadstorrent"
    readonly property var module: App.downloadsModules && typeof App.downloadsModules.module === "function"
                                  ? App.downloadsModules.module(moduleUid) : null
    readonly property var mgr: App.downloads && App.downloads.mgr ? App.downloads.mgr : null
    // Bumped when the module says a value changed, so bindings read it again.
    property int customInfoRevision: 0
    readonly property var moduleConnection: Connections {
        target: root.module
        ignoreUnknownSignals: true
        function onCustomInfoChanged() { root.customInfoRevision++; }
    }

    function isTorrent(item) {
        return !!item && item.moduleUid === moduleUid;
    }

    function customInfo(id) {
        return customInfoRevision >= 0 && module ? module.getCustomInfo(id) : undefined;
    }

    // One tracker per line; a tracker announces over http, https or udp only,
    // so anything else (a file path, a script URL) never reaches the module.
    function validTrackers(text) {
        const out = [];
        String(text || "").split(/\r?\n|\r/).forEach(line => {
            const t = line.trim();
            if (/^(https?|udp):\/\/[^\s\/?#]+[^\s]*$/i.test(t) && out.indexOf(t) < 0)
                out.push(t);
        });
        return out;
    }

    // How many trackers were sent.
    function addTrackers(ids, text) {
        const trackers = validTrackers(text);
        if (!mgr || !trackers.length || !ids || !ids.length)
            return 0;
        mgr.doCustomCommand(ids, "addTrackers", trackers.join("\n"));
        return trackers.length;
    }

    function forceReannounce(ids) {
        if (mgr && ids && ids.length)
            mgr.doCustomCommand(ids, "forceReannounce", null);
    }

    function ratioText(ratio) {
        const r = Number(ratio);
        return isFinite(r) && r >= 0 ? r.toFixed(2) : "0.00";
    }

    function bytesText(bytes) {
        const b = Number(bytes);
        return App.bytesAsText ? App.bytesAsText(b >= 0 ? b : 0) : String(b);
    }
}
