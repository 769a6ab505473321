import QtQuick
import org.veltrane.vlt

// The strip over the list: the first banner that wants to show, in this order,
// the torrent integration banner, the interface-updated banner and the shutdown
// banner; with none it takes no height.
Item {
    id: root
    objectName: "MainBannersStrip"
    readonly property string integrationFile: "bt/desktop/IntegrationBanner.qml"
    readonly property var integrationBanner: integration.item
    readonly property var activeBanner: integrationBanner && integrationBanner.wantsToShow === true ? integrationBanner
                                      : uiUpdated.wantsToShow ? uiUpdated
                                      : shutdown.wantsToShow ? shutdown : null
    readonly property bool bannerShown: activeBanner !== null

    implicitHeight: activeBanner ? activeBanner.implicitHeight : 0
    visible: bannerShown

    Loader {
        id: integration
        width: parent.width
        visible: root.activeBanner === item
        active: appWindow.btSupported && !appWindow.rcClientActive && appWindow.showIntegrationBanner
                && typeof qmlShellFiles !== "undefined" && qmlShellFiles.indexOf(root.integrationFile) >= 0
        source: active ? "qrc:/qml_ui/" + root.integrationFile : ""
    }
    UiUpdatedBanner {
        id: uiUpdated
        width: parent.width
        height: implicitHeight
        visible: root.activeBanner === uiUpdated
    }
    ShutdownBanner {
        id: shutdown
        width: parent.width
        height: implicitHeight
        visible: root.activeBanner === shutdown
    }
}
