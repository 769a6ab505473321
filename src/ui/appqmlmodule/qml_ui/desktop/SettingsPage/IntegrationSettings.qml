import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// Desktop integration: the program as the default torrent client, through the
// desktop's own associations; shown only where the desktop supports it.
SettingsGroup {
    id: root
    property SettingsKeys keys: SettingsKeys {}
    readonly property var integration: App.integration ? App.integration : null
    readonly property bool supported: !!integration && integration.isIntegrationSupported(keys.defaultTorrentClient)

    title: qsTr("Integration") + App.loc.emptyString
    visible: supported

    BaseCheckBox {
        id: box
        objectName: "defaultTorrentClient"
        text: qsTr("Make %1 the default torrent client").arg(App.displayName) + App.loc.emptyString
        checked: root.supported && root.integration.isIntegrationEnabled(root.keys.defaultTorrentClient)
        onClicked: {
            root.integration.enableIntegration(root.keys.defaultTorrentClient, checked);
            // The desktop may refuse; show what it holds now.
            checked = Qt.binding(() => root.supported && root.integration.isIntegrationEnabled(root.keys.defaultTorrentClient));
        }
    }
}
