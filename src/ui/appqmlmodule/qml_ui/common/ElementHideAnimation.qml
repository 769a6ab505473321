import QtQuick

// Shows the target at once; told to hide, keeps it a while, then fades it out.
QtObject {
    id: root
    property Item target: null
    property bool shouldBeVisible: false
    property int hideDelay: 3000
    property int hideAnimationDuration: 1000
    property var hideStart: 0

    readonly property Timer ticker: Timer {
        interval: 100
        repeat: true
        onTriggered: root.tick()
    }

    function tick() {
        const elapsed = Date.now() - hideStart - hideDelay;
        if (elapsed < 0)
            return;
        const left = 1 - elapsed / hideAnimationDuration;
        if (left <= 0) {
            ticker.stop();
            if (target) {
                target.visible = false;
                target.opacity = 1;
            }
        } else if (target) {
            target.opacity = left;
        }
    }

    onShouldBeVisibleChanged: {
        if (!target)
            return;
        if (shouldBeVisible) {
            ticker.stop();
            target.opacity = 1;
            target.visible = true;
        } else {
            hideStart = Date.now();
            ticker.start();
        }
    }
}
