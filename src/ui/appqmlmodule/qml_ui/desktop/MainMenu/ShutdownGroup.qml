import QtQuick
import org.veltrane.vlt

// The main menu's auto-shutdown state over the power-management object: which
// actions the system can do now, which one is chosen, and the open group.
QtObject {
    id: root
    readonly property var pm: App.powerManagement ? App.powerManagement : null
    readonly property var tracker: App.downloads ? App.downloads.tracker : null
    readonly property var available: pm && pm.availableShutdownTypes ? pm.availableShutdownTypes : []
    readonly property bool shutdownOn: !!pm && pm.shutdownComputerWhenDownloadsFinished === true
    readonly property int chosenType: pm ? pm.shutdownType : 0
    readonly property bool shown: appWindow.supportComputerShutdown
    readonly property bool enabled: !!pm && available.length > 0
                                    && (shutdownOn || (!!tracker && tracker.nonFinishedDownloadsRunning))
    property bool opened: false
    readonly property int typeShutdown: 0
    readonly property int typeSleep: 1
    readonly property int typeHibernate: 2

    signal shutdownCancelled()

    function canDo(type) {
        return available.indexOf(type) >= 0;
    }

    function isChecked(type) {
        return shutdownOn && chosenType === type;
    }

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

    function trigger(type) {
        if (!pm)
            return;
        if (isChecked(type)) {
            pm.shutdownComputerWhenDownloadsFinished = false;
            shutdownCancelled();
        } else {
            pm.shutdownType = type;
            pm.shutdownComputerWhenDownloadsFinished = true;
        }
    }
}
