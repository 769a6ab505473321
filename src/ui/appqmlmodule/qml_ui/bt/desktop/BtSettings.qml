import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../../desktop/BaseElements"
import "../../desktop/SettingsPage" as SettingsPage
import ".."

// The torrent settings of the preferences page: port, networks, encryption,
// the global tracker list and seeding.
SettingsPage.SettingsGroup {
    id: root
    objectName: "btSettings"
    readonly property var dmcore: App.settings ? App.settings.dmcore : null
    // Engine setting numbers (their order never changes).
    readonly property int sessionPort: 38
    readonly property int enableTrackerList: 39
    readonly property int trackerList: 40
    readonly property int encryptionPolicy: 41
    readonly property var switches: [
        { key: 42, name: "btDht", text: qsTr("Enable DHT") },
        { key: 43, name: "btUtp", text: qsTr("Enable uTP") },
        { key: 44, name: "btLsd", text: qsTr("Enable local peer discovery") },
        { key: 45, name: "btPortForwarding", text: qsTr("Enable port forwarding (UPnP, NAT-PMP)") },
        { key: 46, name: "btPex", text: qsTr("Enable peer exchange") }
    ]

    function value(key) { return dmcore ? dmcore.value(key) : ""; }
    function setValue(key, v) { if (dmcore) dmcore.setValue(key, v); }
    function isPort(text) {
        const t = text.trim();
        return /^[0-9]{1,5}$/.test(t) && parseInt(t) <= 65535;
    }

    Tools { id: bt }
    BtStrings { id: s }

    title: s.torrentsTitle
    invalid: !port.valid

    SettingsPage.SettingsTextField {
        id: port
        objectName: "btPort"
        label: s.listenPort
        fieldWidth: 90
        text: root.value(root.sessionPort)
        validator: (t) => root.isPort(t)
        onValidTextEdited: (t) => root.setValue(root.sessionPort, String(parseInt(t.trim())))
    }
    BaseLabel {
        objectName: "btListenPortNow"
        readonly property var now: bt.customInfo("btListenPort")
        visible: now !== undefined && now !== null && now > 0
        text: qsTr("Listening on port %1").arg(now) + App.loc.emptyString
        opacity: 0.7
    }

    Repeater {
        model: root.switches
        delegate: BaseCheckBox {
            required property var modelData
            objectName: modelData.name
            text: modelData.text + App.loc.emptyString
            checked: App.settings && root.dmcore ? App.settings.toBool(root.value(modelData.key)) : false
            onClicked: root.setValue(modelData.key, App.settings.fromBool(checked))
        }
    }

    RowLayout {
        spacing: 8 * appWindow.zoom
        BaseLabel {
            text: qsTr("Encryption") + App.loc.emptyString
            Layout.minimumWidth: 180 * appWindow.zoom
        }
        BaseComboBox {
            objectName: "btEncryption"
            Layout.preferredWidth: 220 * appWindow.zoom
            model: [qsTr("Prefer encryption") + App.loc.emptyString, qsTr("Disable encryption") + App.loc.emptyString,
                    qsTr("Require encryption") + App.loc.emptyString]
            currentIndex: Math.max(0, Math.min(2, parseInt(root.value(root.encryptionPolicy)) || 0))
            onActivated: (i) => root.setValue(root.encryptionPolicy, String(i))
        }
    }

    BaseCheckBox {
        id: useList
        objectName: "btUseTrackerList"
        text: qsTr("Add these trackers to every public torrent") + App.loc.emptyString
        checked: App.settings && root.dmcore ? App.settings.toBool(root.value(root.enableTrackerList)) : false
        onClicked: root.setValue(root.enableTrackerList, App.settings.fromBool(checked))
    }
    BaseTextArea {
        objectName: "btTrackerList"
        enabled: useList.checked
        Layout.fillWidth: true
        Layout.preferredHeight: 90 * appWindow.zoom
        wrapMode: TextEdit.NoWrap
        placeholderText: s.addTrackersHint
        text: root.value(root.trackerList)
        // Only what a tracker list may hold is stored.
        onEditingFinished: root.setValue(root.trackerList, bt.validTrackers(text).join("\n"))
    }

    MaxURatioLabel {}
    IntegrationSettings {}
}
