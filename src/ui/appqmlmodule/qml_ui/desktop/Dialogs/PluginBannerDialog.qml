import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// "Enjoy using %1 add-on?": asks to recommend an add-on the banners manager
// names. "Remind me later" answers false; "OK" and the title bar's cross
// answer true; Escape closes without an answer, so the manager stays
// pending and asks for no other banner in this run.
BaseDialog {
    id: root
    objectName: "PluginBannerDialog"
    // The add-ons' banners manager; a test may give another.
    property var banners: App.pluginsBanners ? App.pluginsBanners : null
    // The add-ons' names and icons; a test may give another.
    property var plugins: App.plugins && App.plugins.mgr ? App.plugins.mgr : null
    property string pluginUuid: ""
    readonly property string pluginName: plugins && pluginUuid ? plugins.pluginName(pluginUuid) : ""
    readonly property string pluginIcon: plugins && pluginUuid ? String(plugins.pluginIcon(pluginUuid)) : ""

    title: qsTr("Enjoy using %1 add-on?").arg(pluginName) + App.loc.emptyString

    function openFor(uuid) {
        if (!uuid)
            return
        pluginUuid = uuid
        open()
    }

    function answer(neverShowAgain) {
        if (banners && pluginUuid !== "")
            banners.bannerIsClosed(pluginUuid, neverShowAgain)
        close()
    }

    onCloseClick: answer(true)
    onReturnPressed: answer(true)

    RowLayout {
        // Takes Escape before the frame, which would count it as the cross.
        focus: true
        Keys.onEscapePressed: event => {
            event.accepted = true;
            root.close();
        }
        spacing: 16 * appWindow.zoom

        Image {
            objectName: "pluginIcon"
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 64 * appWindow.zoom
            Layout.preferredHeight: 64 * appWindow.zoom
            sourceSize: Qt.size(64 * appWindow.zoom, 64 * appWindow.zoom)
            fillMode: Image.PreserveAspectFit
            source: root.pluginIcon !== "" ? root.pluginIcon : Qt.resolvedUrl("../../images/addon_generic.png")
        }

        ColumnLayout {
            Layout.preferredWidth: 420 * appWindow.zoom
            spacing: 8 * appWindow.zoom

            DialogWrappedLabel {
                Layout.fillWidth: true
                text: qsTr("We would like to ask you to help this add-on to reach its potential users.") + App.loc.emptyString
            }

            DialogWrappedLabel {
                objectName: "shareText"
                Layout.fillWidth: true
                text: qsTr("Please use your favorite social networks and forums to let the other people know about %1 and %2.")
                          .arg(App.displayName).arg(root.pluginName) + App.loc.emptyString
            }
        }
    }

    RowLayout {
        Layout.alignment: Qt.AlignRight
        Layout.topMargin: 6 * appWindow.zoom
        spacing: 8 * appWindow.zoom

        BaseButton {
            objectName: "remindLaterButton"
            text: qsTr("Remind me later") + App.loc.emptyString
            onClicked: root.answer(false)
        }
        BaseButton {
            objectName: "okButton"
            blueBtn: true
            text: qsTr("OK") + App.loc.emptyString
            onClicked: root.answer(true)
        }
    }
}
