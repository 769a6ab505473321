import QtQuick
import QtQuick.Window
import Qt.labs.settings
import org.veltrane.vlt

// Saves a window's place, size and visibility in settings.ini and restores them
// at start; a geometry saved for a desktop of another size is not used.
Item {
    id: root
    visible: false

    property var window: null
    property string windowName
    property bool setVisibleWhenCompleted: true
    property bool forceHidden: false
    property string iniFile: App.appqSettingsIniFilePath()
    // What the window reads of its screen; a test may stand in for it.
    property int desktopAvailableWidth: window && window.screen ? window.screen.desktopAvailableWidth : Screen.desktopAvailableWidth
    property int desktopAvailableHeight: window && window.screen ? window.screen.desktopAvailableHeight : Screen.desktopAvailableHeight
    property int saveDelay: 1000
    property int positionCheckDelay: 1000
    property bool restored: false

    readonly property bool savedGeometryUsable: st.width > 0 && st.height > 0
            && st.desktopAvailableWidth === desktopAvailableWidth
            && st.desktopAvailableHeight === desktopAvailableHeight

    Settings {
        id: st
        fileName: root.iniFile
        category: root.windowName
        property int x: 0
        property int y: 0
        property int width: 0
        property int height: 0
        property int visibility: 0
        property int desktopAvailableWidth: 0
        property int desktopAvailableHeight: 0
    }

    function restore() {
        if (!window)
            return;
        if (savedGeometryUsable) {
            window.x = st.x;
            window.y = st.y;
            window.width = st.width;
            window.height = st.height;
            restored = true;
            if (forceHidden)
                window.visible = false;
            else
                window.visibility = validVisibility(st.visibility);
            schedulePositionCheck();
        } else if (forceHidden) {
            window.visible = false;
        } else if (setVisibleWhenCompleted) {
            window.visible = true;
        }
    }

    function validVisibility(v) {
        switch (v) {
        case Window.Windowed: case Window.Maximized: case Window.FullScreen:
            return v;
        default:
            return Window.Windowed;
        }
    }

    function save() {
        if (!window)
            return;
        const v = window.visibility;
        if (v === Window.Windowed) {
            st.x = window.x;
            st.y = window.y;
            st.width = window.width;
            st.height = window.height;
            st.visibility = v;
        } else if (v === Window.Maximized || v === Window.FullScreen) {
            // Only the state: the windowed geometry must survive it.
            st.visibility = v;
        }
        st.desktopAvailableWidth = desktopAvailableWidth;
        st.desktopAvailableHeight = desktopAvailableHeight;
        st.sync();
    }

    function schedulePositionCheck() {
        positionCheckTimer.restart();
    }

    function checkPosition() {
        if (!window)
            return;
        const scr = window.screen;
        if (!scr) {
            positionCheckTimer.restart();
            return;
        }
        const vx = scr.virtualX, vy = scr.virtualY;
        const sw = scr.width, sh = scr.height;
        const xInvalid = window.x + window.width < vx + 50 || window.x > vx + sw - 50;
        const yInvalid = window.y < vy || window.y > vy + sh - 50;
        if (!xInvalid && !yInvalid)
            return;
        App.log("WARNING: Invalid window position detected.");
        App.log("Window position: (" + window.x + "," + window.y + ")");
        App.log("Screen.virtualX: " + vx);
        App.log("Screen.virtualY: " + vy);
        App.log("Screen.width: " + sw);
        App.log("Screen.height: " + sh);
        App.log("desktopAvailableWidth: " + desktopAvailableWidth);
        App.log("desktopAvailableHeight: " + desktopAvailableHeight);
        App.log("X invalid: " + xInvalid + ", Y invalid: " + yInvalid);
        if (xInvalid)
            window.x = vx + Math.max(50, (sw - window.width) / 2);
        if (yInvalid)
            window.y = vy + Math.max(50, (sh - window.height) / 2);
    }

    Timer {
        id: saveTimer
        interval: root.saveDelay
        onTriggered: root.save()
    }

    Timer {
        id: positionCheckTimer
        interval: root.positionCheckDelay
        onTriggered: root.checkPosition()
    }

    Connections {
        target: root.window
        function onXChanged() { saveTimer.restart(); }
        function onYChanged() { saveTimer.restart(); }
        function onWidthChanged() { saveTimer.restart(); }
        function onHeightChanged() { saveTimer.restart(); }
        function onVisibilityChanged() { saveTimer.restart(); }
    }

    Component.onCompleted: restore()
}
