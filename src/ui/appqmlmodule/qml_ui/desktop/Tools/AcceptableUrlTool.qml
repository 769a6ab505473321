import QtQuick
import org.veltrane.vlt 1.0

// Asks the creator whether a text is a URL it can download; callbacks wait
// under the exact text, so one answer serves every check of that text.
QtObject {
    id: root

    // A Map: Qt 6.4's engine corrupts a plain object whose keys are deleted
    // and added again, as each keystroke's prefix check does.
    property var pending: new Map()

    function checkIfAcceptableUrl(text, callback) {
        if (!text || String(text).trim() === "") {
            callback(false, [], [], [], false);
            return;
        }
        if (!pending.has(text))
            pending.set(text, []);
        pending.get(text).push(callback);
        if (App.downloads && App.downloads.creator)
            App.downloads.creator.checkIfAcceptableUrl(text);
    }

    function onAnswer(text, acceptable, modulesUids, urlDescriptions, downloadsTypes, requiresAddon) {
        var callbacks = pending.get(text);
        if (!callbacks)
            return;
        pending.delete(text);
        for (var k = 0; k < callbacks.length; ++k)
            callbacks[k](acceptable, modulesUids, urlDescriptions, downloadsTypes, requiresAddon);
    }

    property Connections creatorConnections: Connections {
        target: App.downloads ? App.downloads.creator : null
        function onAcceptableUrl(text, acceptable, modulesUids, urlDescriptions, downloadsTypes, requiresAddonInstallation) {
            root.onAnswer(text, acceptable, modulesUids, urlDescriptions, downloadsTypes, requiresAddonInstallation);
        }
    }
}
