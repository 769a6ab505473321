import QtQuick
import org.veltrane.vlt

// The three traffic modes a user picks from, with their names, colours and speed limits.
QtObject {
    id: root
    readonly property var tum: App.settings ? App.settings.tum : null
    readonly property int settingMaxDownloadSpeed: 4
    readonly property int settingMaxUploadSpeed: 5
    // Bumped by the window's tumSettingsChanged: the limits are read anew.
    property int revision: 0
    readonly property var modes: [3, 2, 1]

    function name(mode) {
        switch (mode) {
        case 3: return qsTr("High") + App.loc.emptyString;
        case 2: return qsTr("Medium") + App.loc.emptyString;
        case 1: return qsTr("Low") + App.loc.emptyString;
        default: return qsTr("Snail mode") + App.loc.emptyString;
        }
    }

    function limit(mode, setting) {
        revision;
        if (!tum)
            return 0;
        const n = parseInt(tum.value(mode, setting), 10);
        return isNaN(n) || n <= 0 ? 0 : n;
    }

    // "unlimited" for an empty or 0 setting.
    function limitKbText(mode, setting) {
        const v = limit(mode, setting);
        return v === 0 ? qsTr("unlimited") + App.loc.emptyString
                       : Math.floor(v / 1024) + " " + qsTr("KB/s") + App.loc.emptyString;
    }

    function tooltip(mode) {
        return qsTr("Download: %1, Upload: %2").arg(limitKbText(mode, settingMaxDownloadSpeed))
                                               .arg(limitKbText(mode, settingMaxUploadSpeed)) + App.loc.emptyString;
    }

    function hoverText(mode) {
        if (mode === 3)
            return " (" + qsTr("Unlimited") + App.loc.emptyString + ")";
        const d = limit(mode, settingMaxDownloadSpeed);
        const u = limit(mode, settingMaxUploadSpeed);
        const text = v => v === 0 ? qsTr("Unlimited") + App.loc.emptyString : App.speedAsText(v);
        return " (\u2193 " + text(d) + " \u2191 " + text(u) + ")";
    }

    property Connections windowConnections: Connections {
        target: appWindow
        function onTumSettingsChanged() { root.revision++; }
    }
}
