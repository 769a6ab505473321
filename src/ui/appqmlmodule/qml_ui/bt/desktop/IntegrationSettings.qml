import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../../desktop/BaseElements"
import ".."

// Whether the program checks at start that it is still the default torrent
// client; the association itself is the desktop integration's.
ColumnLayout {
    id: root
    objectName: "btIntegrationSettings"
    readonly property string integrationId: "APPBTSETDEFTRCLIENT"
    readonly property var integration: App.integration ? App.integration : null
    readonly property bool supported: !!integration && integration.isIntegrationSupported(integrationId)
    property int revision: 0

    BtStrings { id: s }
    Connections {
        target: root.integration
        ignoreUnknownSignals: true
        function onChanged() { root.revision++; }
    }

    visible: supported
    BaseCheckBox {
        objectName: "btCheckDefaultAtStart"
        text: s.checkDefaultAtStart.arg(App.displayName)
        checked: root.revision >= 0 && root.supported && root.integration.isIntegrationAutoCheckEnabled(root.integrationId)
        onClicked: {
            root.integration.enableIntegrationAutoCheck(root.integrationId, checked);
            checked = Qt.binding(() => root.revision >= 0 && root.supported
                                       && root.integration.isIntegrationAutoCheckEnabled(root.integrationId));
        }
    }
}
