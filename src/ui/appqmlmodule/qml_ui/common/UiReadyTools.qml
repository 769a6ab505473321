import QtQml
import org.veltrane.vlt

// Watches the frontend's readiness: the downloads page once ready, the waiting
// page until then; callbacks queued by onReady run once the frontend is ready.
QtObject {
    id: root
    property var stack: null
    property Component readyPage: null
    property Component waitingPage: null
    readonly property var loadManager: App.asyncLoadMgr ? App.asyncLoadMgr : null
    readonly property bool ready: loadManager ? loadManager.ready : App.ready
    property var pendingCallbacks: []
    signal readyStateChanged()

    function apply() {
        if (stack) {
            stack.waClear();
            stack.waPush(ready ? readyPage : waitingPage);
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
