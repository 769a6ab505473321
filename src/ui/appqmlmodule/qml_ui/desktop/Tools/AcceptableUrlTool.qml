import QtQuick
import org.veltrane.vlt 1.0

// Asks the creator whether a text is a URL it can download; callbacks wait
// under the exact text, so one answer serves every check of that text.
QtObject {
    id: root

    property var pending: ({})

    function checkIfAcceptableUrl(text, callback) {
        if (!text || String(text).trim() === "") {
            callback(false, [], [], [], false);
            return;
        }
        if (!pending[text])
            pending[text] = [];
        pending[text].push(callback);
        if (App.downloads && App.downloads.creator)
            App.downloads.creator.checkIfAcceptableUrl(text);
    }

    function onAnswer(text, acceptable, modulesUids, urlDescriptions, downloadsTypes, requiresAddon) {
        var callbacks = pending[text];
        if (!callbacks)
            return;
        delete pending[text];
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
