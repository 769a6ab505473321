import QtQuick
import org.veltrane.vlt

// Snail mode as a toggle: it remembers the last other mode to come back to.
QtObject {
    id: root
    readonly property int modeSnail: 0
    readonly property int modeLow: 1
    readonly property int modeMedium: 2
    readonly property int modeHigh: 3
    readonly property var tum: App.settings ? App.settings.tum : null
    readonly property int currentMode: tum ? tum.currentMode : modeHigh
    readonly property bool snailMode: currentMode === modeSnail
    property int lastNonSnailMode: modeHigh

    function remember() {
        if (App.ready && currentMode !== modeSnail)
            lastNonSnailMode = currentMode;
    }

    function toggle() {
        if (!App.ready || !tum)
            return;
        tum.currentMode = snailMode ? lastNonSnailMode : modeSnail;
    }

    function setMode(mode) {
        if (tum)
            tum.currentMode = mode;
    }

    onCurrentModeChanged: remember()

    property Connections appConnections: Connections {
        target: App
        function onReadyChanged() { root.remember(); }
    }
    Component.onCompleted: remember()
}
