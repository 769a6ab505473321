import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// "Enjoy using %1 add-on?": asked once for an add-on the banners manager names.
// Without that manager in the program it never opens.
BaseDialog {
    id: root
    objectName: "PluginBannerDialog"
    readonly property var banners: App.pluginsBanners ? App.pluginsBanners : null
    property string pluginUuid: ""
    property string pluginName: ""

    title: qsTr("Enjoy using %1 add-on?").arg(pluginName) + App.loc.emptyString

    function openFor(uuid, name) {
        if (!banners || !uuid)
            return
        pluginUuid = uuid
        pluginName = name || uuid
        open()
    }

    function finish() {
        if (banners && pluginUuid !== "")
            banners.bannerIsClosed(pluginUuid)
        close()
    }

    onCloseClick: finish()

    ColumnLayout {
        Layout.preferredWidth: 400 * appWindow.zoom
        spacing: 8 * appWindow.zoom

        BaseLabel {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: qsTr("Tell others about it: a review helps the add-on grow.") + App.loc.emptyString
        }

        BaseButton {
            objectName: "okButton"
            Layout.alignment: Qt.AlignRight
            blueBtn: true
            text: qsTr("Close") + App.loc.emptyString
            onClicked: root.finish()
        }
    }
}
