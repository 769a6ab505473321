import QtQuick
import org.veltrane.vlt
import "../Tools"

// The main menu's auto-shutdown group over the shutdown tools: shown where the
// computer may be shut down, enabled while something runs or an action is on.
ShutdownTools {
    id: root
    readonly property var tracker: App.downloads ? App.downloads.tracker : null
    readonly property bool shown: appWindow.supportComputerShutdown
    readonly property bool enabled: !!pm && availableTypes.length > 0
                                    && (shutdownOn || (!!tracker && tracker.nonFinishedDownloadsRunning))
    property bool opened: false

    // Opening the menu asks the system again and opens the group exactly when an action is on.
    function menuOpened() {
        if (pm && pm.checkAvailableShutdownTypes)
            pm.checkAvailableShutdownTypes();
        opened = shutdownOn;
    }

    function toggleGroup() {
        if (!shutdownOn)
            opened = !opened;
    }

    // A checked action is taken back; another one is chosen.
    function trigger(type) {
        if (isChecked(type))
            cancel();
        else
            choose(type);
    }
}
