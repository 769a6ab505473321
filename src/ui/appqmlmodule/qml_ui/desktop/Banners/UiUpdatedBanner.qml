import QtQuick
import org.veltrane.vlt
import "../BaseElements"

// Says which interface is on after an update changed it, with a switch back.
BannerStrip {
    id: root
    objectName: "UiUpdatedBanner"
    readonly property var settings: uiSettingsTools.settings
    readonly property bool newUi: appWindow.uiver === 2

    wantsToShow: settings.showUiUpdatedBanner === true
    text: (newUi ? qsTr("The new interface is turned on.") : qsTr("The classic interface is turned on."))
          + App.loc.emptyString

    // The banner stays, so that the user can come back at once.
    function switchVersion() {
        settings.uiVersion = newUi ? 1 : 2;
    }

    BaseButton {
        objectName: "uiUpdatedSwitchButton"
        smallBtn: true
        radius: 3 * appWindow.zoom
        text: (root.newUi ? qsTr("Switch to the classic interface") : qsTr("Switch to the new interface"))
              + App.loc.emptyString
        onClicked: root.switchVersion()
    }
    BaseButton {
        objectName: "uiUpdatedOkButton"
        smallBtn: true
        blueBtn: true
        radius: 3 * appWindow.zoom
        text: qsTr("OK") + App.loc.emptyString
        onClicked: root.settings.showUiUpdatedBanner = false
    }
}
