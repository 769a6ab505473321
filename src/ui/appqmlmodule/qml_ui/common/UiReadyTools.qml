import QtQml
import org.veltrane.vlt

// Watches the frontend's readiness: the downloads page once ready, the waiting
// page until then; callbacks queued by onReady run once the frontend is ready.
QtObject {
    id: root
    property var stack: null
    property Component readyPage: null
    property Component waitingPage: null
    property var loadManager: App.asyncLoadMgr ? App.asyncLoadMgr : null
    readonly property bool ready: loadManager ? loadManager.ready : App.ready
    property var pendingCallbacks: []
    // Which page the stack holds: -1 none yet, else whether it is the ready
    // one. `ready` can change while the window is made, before
    // Component.onCompleted: the page is made once, not made, dropped and
    // made again.
    property int shownReady: -1
    signal readyStateChanged()

    function apply() {
        const wanted = ready ? 1 : 0;
        if (stack && shownReady === wanted)
            return;
        if (stack) {
            stack.waClear();
            stack.waPush(ready ? readyPage : waitingPage);
            shownReady = wanted;
        }
        if (ready) {
            const callbacks = pendingCallbacks;
            pendingCallbacks = [];
            for (const callback of callbacks)
                callback();
        }
        readyStateChanged();
    }

    function onReady(callback) {
        if (ready)
            callback();
        else
            pendingCallbacks.push(callback);
    }

    onReadyChanged: apply()
    Component.onCompleted: apply()
}
