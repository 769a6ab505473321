import QtQuick
import org.veltrane.vlt
import "../BaseElements"

// The planned shutdown after the downloads, with a way out. It gives way to the
// shutdown dialog once that asks for confirmation.
BannerStrip {
    id: root
    objectName: "ShutdownBanner"
    readonly property var pm: App.powerManagement ? App.powerManagement : null
    readonly property bool planned: appWindow.supportComputerShutdown && !!pm
                                    && pm.shutdownComputerWhenDownloadsFinished === true
    readonly property int plannedType: pm ? pm.shutdownType : 0
    // Set while the shutdown dialog asks; the dialog clears the plan when it is answered.
    property bool confirming: false

    wantsToShow: planned && !confirming
    classicColor: appWindow.theme.shutdownBannerBackground
    classicTextColor: appWindow.theme.btnBlueText
    text: {
        switch (plannedType) {
        case 1: return qsTr("Computer will be put to sleep after all downloads are completed.") + App.loc.emptyString;
        case 2: return qsTr("Computer will be hibernate after all downloads are completed.") + App.loc.emptyString;
        default: return qsTr("Computer will be shutdown after all downloads are completed.") + App.loc.emptyString;
        }
    }

    function cancel() {
        if (pm)
            pm.shutdownComputerWhenDownloadsFinished = false;
    }

    Connections {
        target: root.pm
        ignoreUnknownSignals: true
        function onShutdownConfirmationRequired() { root.confirming = true; }
        function onShutdownComputerWhenDownloadsFinishedChanged() { root.confirming = false; }
    }

    BaseButton {
        objectName: "shutdownBannerCancelButton"
        smallBtn: true
        radius: 3 * appWindow.zoom
        text: qsTr("Cancel") + App.loc.emptyString
        onClicked: root.cancel()
    }
}
