import QtQuick
import QtQuick.Controls

// A stack of pages that queues a push it cannot make now (a push during a
// transition fails) and retries it every 100 ms, keeping the order.
StackView {
    id: root
    property var pendingPushes: []
    property int retryInterval: 100

    function tryPush(entry) {
        return push(entry.item, entry.properties, entry.operation) !== null;
    }

    function waPush(item, properties, operation) {
        const entry = {"item": item, "properties": properties ? properties : {}, "operation": operation === undefined ? StackView.Immediate : operation};
        if (pendingPushes.length === 0 && !busy && tryPush(entry))
            return;
        pendingPushes.push(entry);
        retryTimer.start();
    }

    function waClear() {
        pendingPushes = [];
        retryTimer.stop();
        clear(StackView.Immediate);
    }

    Timer {
        id: retryTimer
        interval: root.retryInterval
        repeat: true
        onTriggered: {
            while (root.pendingPushes.length > 0) {
                if (root.busy || !root.tryPush(root.pendingPushes[0]))
                    return;
                root.pendingPushes.shift();
            }
            stop();
        }
    }
}
