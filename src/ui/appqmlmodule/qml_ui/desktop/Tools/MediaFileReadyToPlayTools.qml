import QtQuick
import org.veltrane.vlt 1.0

// Media files that can be played while they are still downloading, shown one
// after the other in the ready-to-play dialog. A remote client's downloads
// are not this computer's to play.
QtObject {
    id: root

    // The dialog's place (a DialogPlace).
    property var dialogPlace: null
    property var queue: []
    readonly property var mgr: App.downloads ? App.downloads.mgr : null
    readonly property bool remoteClientActive: !!App.rc && !!App.rc.client && App.rc.client.active === true

    function enqueue(downloadId, fileIndex) {
        if (remoteClientActive)
            return;
        queue = queue.concat([{"downloadId": downloadId, "fileIndex": fileIndex}]);
        showNext();
    }

    function showNext() {
        if (queue.length === 0 || !dialogPlace || dialogPlace.opened)
            return;
        const head = queue[0];
        if (dialogPlace.openWith(d => d.openFor(head.downloadId, head.fileIndex))) {
            queue = queue.slice(1);
            appWindow.showWindow(true);
        }
    }

    readonly property Connections mgrConnections: Connections {
        target: root.mgr
        ignoreUnknownSignals: true
        function onMediaReadyToPlay(downloadId, fileIndex) { root.enqueue(downloadId, fileIndex); }
    }

    // A Connections, unlike a connect(), goes with the window when it is torn down.
    readonly property Connections dialogConnections: Connections {
        target: root.dialogPlace ? root.dialogPlace.item : null
        ignoreUnknownSignals: true
        function onClosed() { root.showNext(); }
    }
}
