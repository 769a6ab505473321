import QtQuick
import org.veltrane.vlt
import "../BaseElements"
import "../Tools"

// The planned shutdown after the downloads, with a way out. It gives way to the
// shutdown dialog once that asks for confirmation.
BannerStrip {
    id: root
    objectName: "ShutdownBanner"
    readonly property ShutdownTools tools: ShutdownTools {}
    readonly property int plannedType: tools.chosenType

    wantsToShow: tools.bannerShown
    classicColor: appWindow.theme.shutdownBannerBackground
    classicTextColor: appWindow.theme.btnBlueText
    text: {
        switch (plannedType) {
        case 1: return qsTr("Computer will be put to sleep after all downloads are completed.") + App.loc.emptyString;
        case 2: return qsTr("Computer will be hibernate after all downloads are completed.") + App.loc.emptyString;
        default: return qsTr("Computer will be shutdown after all downloads are completed.") + App.loc.emptyString;
        }
    }

    BaseButton {
        objectName: "shutdownBannerCancelButton"
        smallBtn: true
        radius: 3 * appWindow.zoom
        text: qsTr("Cancel") + App.loc.emptyString
        onClicked: root.tools.cancel()
    }
}
