import QtQuick
import org.veltrane.vlt 1.0

// Sleep, hibernation or shutdown after the downloads, over the
// power-management object: which action is chosen, whether the banner shows,
// and the answer of the shutdown dialog.
QtObject {
    id: root

    readonly property var pm: App.powerManagement ? App.powerManagement : null
    readonly property bool available: appWindow.supportComputerShutdown === true && !!pm
    readonly property var availableTypes: pm && pm.availableShutdownTypes ? pm.availableShutdownTypes : []
    readonly property bool shutdownOn: !!pm && pm.shutdownComputerWhenDownloadsFinished === true
    readonly property int chosenType: pm ? pm.shutdownType : 0
    // Set while the shutdown dialog asks; the answer clears the plan.
    property bool confirming: false
    readonly property bool bannerShown: available && shutdownOn && !confirming

    // As the power-management object numbers them.
    readonly property int typeShutdown: 0
    readonly property int typeSleep: 1
    readonly property int typeHibernate: 2

    signal shutdownCancelled()

    function canDo(type) {
        return availableTypes.indexOf(type) >= 0;
    }

    function isChecked(type) {
        return shutdownOn && chosenType === type;
    }

    function choose(type) {
        if (!pm)
            return;
        pm.shutdownType = type;
        pm.shutdownComputerWhenDownloadsFinished = true;
    }

    function cancel() {
        if (!pm || !shutdownOn)
            return;
        pm.shutdownComputerWhenDownloadsFinished = false;
        shutdownCancelled();
    }

    // The dialog's answer counts only while the plan still stands: cancelled
    // meanwhile, the computer stays on.
    function answerConfirmation(accepted) {
        confirming = false;
        if (!pm || !shutdownOn)
            return;
        pm.shutdownAccepted(accepted);
        pm.shutdownComputerWhenDownloadsFinished = false;
    }

    readonly property Connections pmConnections: Connections {
        target: root.pm
        ignoreUnknownSignals: true
        function onShutdownConfirmationRequired() { root.confirming = true; }
        function onShutdownComputerWhenDownloadsFinishedChanged() { root.confirming = false; }
    }
}
