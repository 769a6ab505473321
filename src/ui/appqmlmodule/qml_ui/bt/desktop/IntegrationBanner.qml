import QtQuick
import org.veltrane.vlt 1.0
import "../../desktop/BaseElements"
import "../../desktop/Banners"
import ".."

// Offers to make the program the default torrent client while it is not,
// until the user says no.
BannerStrip {
    id: root
    objectName: "btIntegrationBanner"
    readonly property string integrationId: "APPBTSETDEFTRCLIENT"
    readonly property var integration: App.integration ? App.integration : null
    readonly property var settings: appWindow.uiSettingsTools ? appWindow.uiSettingsTools.settings : null
    property int revision: 0

    BtStrings { id: s }
    Connections {
        target: root.integration
        ignoreUnknownSignals: true
        function onChanged() { root.revision++; }
    }

    wantsToShow: revision >= 0 && !!integration && !!settings && settings.hideIntegrationBanner !== true
                 && integration.isIntegrationSupported(integrationId) && !integration.isIntegrationEnabled(integrationId)
    text: s.makeDefault.arg(App.displayName)

    BaseButton {
        objectName: "btIntegrationYesButton"
        smallBtn: true
        blueBtn: true
        radius: 3 * appWindow.zoom
        text: qsTr("Yes") + App.loc.emptyString
        onClicked: root.integration.enableIntegration(root.integrationId, true)
    }
    BaseButton {
        objectName: "btIntegrationNoButton"
        smallBtn: true
        radius: 3 * appWindow.zoom
        text: qsTr("No, thanks") + App.loc.emptyString
        onClicked: root.settings.hideIntegrationBanner = true
    }
}
