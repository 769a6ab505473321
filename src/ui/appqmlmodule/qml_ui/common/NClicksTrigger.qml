import QtQuick

// A hidden trigger: `n` clicks each within a second of the previous one, or a press held n seconds.
MouseArea {
    id: root
    property int n: 10
    property int clickInterval: 1000
    property int clicks: 0
    property var lastClickTime: 0
    signal triggered()

    onClicked: {
        const now = Date.now();
        clicks = now - lastClickTime <= clickInterval ? clicks + 1 : 1;
        lastClickTime = now;
        if (clicks >= n) {
            clicks = 0;
            triggered();
        }
    }
    onPressed: holdTimer.restart()
    onReleased: holdTimer.stop()
    onCanceled: holdTimer.stop()

    Timer {
        id: holdTimer
        interval: root.n * root.clickInterval
        onTriggered: root.triggered()
    }
}
