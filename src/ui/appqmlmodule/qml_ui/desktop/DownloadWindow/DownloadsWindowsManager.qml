import QtQuick
import org.veltrane.vlt 1.0

// A small window per running top-level download while the setting asks for them.
Item {
    id: root
    objectName: "downloadsWindowsManager"
    visible: false
    readonly property bool active: appWindow.uiSettingsTools.settings.enableStandaloneDownloadsWindows === true
    readonly property var tracker: App.downloads ? App.downloads.tracker : null
    property var windows: []
    readonly property int windowsCount: windows.length
    readonly property var windowComponent: Qt.createComponent("DownloadWindow.qml", Component.Asynchronous)
    readonly property bool componentReady: windowComponent.status === Component.Ready

    onActiveChanged: active ? createForRunning() : destroyAll()
    onComponentReadyChanged: if (componentReady && active) createForRunning()
    Component.onCompleted: if (componentReady && active) createForRunning()
    Component.onDestruction: destroyAll()

    Connections {
        target: root.active ? root.tracker : null
        function onDownloadRunning(id, isRunning) {
            if (isRunning)
                root.createWindow(id);
            else
                root.closeIfDone(id);
        }
        function onDownloadFinished(id) { root.closeIfDone(id); }
        function onDownloadBecameNonFinishedBeingFinishedBefore(id) {
            if (root.tracker.isRunningDownload(id))
                root.createWindow(id);
        }
    }

    function createForRunning() {
        if (!tracker || !componentReady)
            return;
        for (const id of tracker.runningIds())
            createWindow(id);
    }

    function windowOf(id) {
        return windows.find(w => w.downloadId === id) || null;
    }

    function createWindow(id) {
        if (!componentReady || !App.downloads)
            return;
        const info = App.downloads.infos.info(id);
        if (!info || info.parentId !== -1 || !tracker.isNonFinishedDownload(id))
            return;
        const existing = windowOf(id);
        if (existing) {
            existing.visible = true;
            return;
        }
        const w = windowComponent.createObject(null, { downloadId: id });
        if (!w) {
            App.log("[DownloadsWindowsManager]: " + windowComponent.errorString());
            return;
        }
        windows = windows.concat([w]);
    }

    function closeIfDone(id) {
        const w = windowOf(id);
        if (w && (w.closeWhenStopped || !w.visible))
            destroyWindow(w);
    }

    function destroyWindow(w) {
        windows = windows.filter(x => x !== w);
        w.destroy();
    }

    function destroyAll() {
        const all = windows;
        windows = [];
        for (const w of all)
            w.destroy();
    }
}
