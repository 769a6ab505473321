import QtQuick

// Keeps a remaining time steady: a new estimate replaces the counted-down
// one only when it is far off or old, so that the text does not jitter with
// every speed sample.
QtObject {
    // Seconds now; tests give their own clock.
    property var clock: function() { return Math.floor(Date.now() / 1000); }

    property real lastValue: -1
    property real lastTakenAt: 0
    readonly property real value: shown
    property real shown: -1

    function reset() {
        lastValue = -1;
        lastTakenAt = 0;
        shown = -1;
    }

    // remainingBytes and speed (bytes per second) give the real estimate in ms.
    function update(remainingBytes, speed) {
        var now = clock();
        var real = remainingBytes > 0 && speed > 0 ? remainingBytes / speed * 1000 : -1;
        var elapsed = now - lastTakenAt;
        var last = lastValue - elapsed * 1000;
        var diff = Math.abs(real - last);
        var error = Math.max(real > 0 ? diff / real : Infinity, last > 0 ? diff / last : Infinity) * 100;
        if (elapsed > 20 || last <= 0 || error > 100 || (error > 30 && elapsed > 5) || (error > 10 && elapsed > 10)
                || real < 10000) {
            lastValue = real;
            lastTakenAt = now;
            shown = real;
        } else {
            shown = last;
        }
        return shown;
    }
}
