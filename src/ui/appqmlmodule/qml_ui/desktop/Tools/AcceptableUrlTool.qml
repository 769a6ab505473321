import QtQuick
import org.veltrane.vlt 1.0

// Asks the creator whether a text is a URL it can download; callbacks wait
// under the exact text, so one answer serves every check of that text.
QtObject {
    id: root

    // A Map whose entries are never deleted: Qt 6.4's Map.delete reads past
    // the end of its table, and a plain object whose keys are deleted and
    // added again gets corrupted. An answered text is set to null instead, and
    // the Map is replaced once no text waits any more.
    property var pending: new Map()
    property int waitingTexts: 0

    function checkIfAcceptableUrl(text, callback) {
        if (!text || String(text).trim() === "") {
            callback(false, [], [], [], false);
            return;
        }
        var callbacks = pending.get(text);
        if (!callbacks) {
            callbacks = [];
            pending.set(text, callbacks);
            ++waitingTexts;
        }
        callbacks.push(callback);
        if (App.downloads && App.downloads.creator)
            App.downloads.creator.checkIfAcceptableUrl(text);
    }

    function onAnswer(text, acceptable, modulesUids, urlDescriptions, downloadsTypes, requiresAddon) {
        var callbacks = pending.get(text);
        if (!callbacks)
            return;
        pending.set(text, null);
        if (--waitingTexts === 0)
            pending = new Map();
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
