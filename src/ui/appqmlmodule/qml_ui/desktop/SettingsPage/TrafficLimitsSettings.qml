import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// The engine's limits of each traffic-usage mode: speeds in KB/s (0 for no
// limit), connections and simultaneous downloads as whole numbers.
SettingsGroup {
    id: root
    property SettingsKeys keys: SettingsKeys {}
    readonly property var tum: App.settings ? App.settings.tum : null
    readonly property var modeNames: [qsTr("Snail") + App.loc.emptyString, qsTr("Low") + App.loc.emptyString,
                                      qsTr("Medium") + App.loc.emptyString, qsTr("High") + App.loc.emptyString]
    readonly property var columns: [
        {setting: keys.maxDownloadSpeed, title: qsTr("Download, KB/s") + App.loc.emptyString, name: "maxDownloadSpeed", bytes: true},
        {setting: keys.maxUploadSpeed, title: qsTr("Upload, KB/s") + App.loc.emptyString, name: "maxUploadSpeed", bytes: true},
        {setting: keys.maxConnections, title: qsTr("Connections") + App.loc.emptyString, name: "maxConnections", bytes: false},
        {setting: keys.maxDownloads, title: qsTr("Downloads") + App.loc.emptyString, name: "maxDownloads", bytes: false}
    ]

    title: qsTr("Traffic limits") + App.loc.emptyString
    invalid: {
        for (let i = 0; i < cells.count; ++i) {
            const cell = cells.itemAt(i);
            if (cell && cell.item && cell.item.valid === false)
                return true;
        }
        return false;
    }

    // Speeds are stored in bytes per second, shown in kilobytes.
    function shown(value, bytes) {
        const n = parseInt(value);
        if (isNaN(n))
            return "";
        return bytes ? String(Math.round(n / 1024)) : String(n);
    }

    GridLayout {
        columns: root.columns.length + 1
        rowSpacing: 6 * appWindow.zoom
        columnSpacing: 10 * appWindow.zoom

        Item { implicitWidth: 1 }
        Repeater {
            model: root.columns
            BaseLabel { text: modelData.title }
        }

        Repeater {
            id: cells
            model: root.keys.trafficModes.length * (root.columns.length + 1)
            delegate: Loader {
                readonly property int mode: root.keys.trafficModes[Math.floor(index / (root.columns.length + 1))]
                readonly property int column: index % (root.columns.length + 1) - 1
                sourceComponent: column < 0 ? modeLabel : limitField
                Component {
                    id: modeLabel
                    BaseLabel { text: root.modeNames[mode] }
                }
                Component {
                    id: limitField
                    SettingsTextField {
                        readonly property var limitColumn: root.columns[column]
                        objectName: "tum_" + mode + "_" + limitColumn.name
                        fieldWidth: 90
                        text: root.tum ? root.shown(root.tum.value(mode, limitColumn.setting), limitColumn.bytes) : ""
                        validator: (t) => /^[0-9]{1,9}$/.test(t.trim())
                        onValidTextEdited: (text) => {
                            const n = parseInt(text.trim());
                            root.tum.setValue(mode, limitColumn.setting, String(limitColumn.bytes ? n * 1024 : n));
                        }
                    }
                }
            }
        }
    }
}
