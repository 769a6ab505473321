import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// Network proxy: none, the system's, or a manual HTTP proxy. The manual one is
// stored as a whole, and only with a port of 1..65535.
SettingsGroup {
    id: root
    property SettingsKeys keys: SettingsKeys {}
    readonly property var app: App.settings ? App.settings.app : null
    readonly property int storedMode: app ? parseInt(app.value(keys.networkProxyMode)) || 0 : 0
    property int mode: storedMode
    function isPort(text) {
        const t = text.trim();
        if (!/^[0-9]{1,5}$/.test(t))
            return false;
        const n = parseInt(t);
        return n >= 1 && n <= 65535;
    }

    // The texts as they are now, not as the bindings last saw them.
    function manualInputValid() {
        return host.field.text.trim().length > 0 && isPort(port.field.text);
    }

    title: qsTr("Connection") + App.loc.emptyString
    invalid: mode === keys.manualProxy && !manualInputValid()

    function storeManual() {
        if (!app || !manualInputValid())
            return;
        app.setManualProxy(host.field.text.trim(), port.field.text.trim(), user.field.text, password.field.text,
                           "", "", "", "", "", "", "", "", "", "", "", "");
    }

    function storeMode(m) {
        mode = m;
        if (!app)
            return;
        if (m === keys.manualProxy)
            storeManual();
        else
            app.setValue(keys.networkProxyMode, String(m));
    }

    BaseRadioButton {
        objectName: "proxyNone"
        text: qsTr("No proxy") + App.loc.emptyString
        checked: root.mode === root.keys.noProxy
        onClicked: root.storeMode(root.keys.noProxy)
    }
    BaseRadioButton {
        objectName: "proxySystem"
        text: qsTr("Use system proxy settings") + App.loc.emptyString
        checked: root.mode === root.keys.systemProxy
        onClicked: root.storeMode(root.keys.systemProxy)
    }
    BaseRadioButton {
        objectName: "proxyManual"
        text: qsTr("Manual proxy configuration") + App.loc.emptyString
        checked: root.mode === root.keys.manualProxy
        onClicked: root.storeMode(root.keys.manualProxy)
    }

    ColumnLayout {
        enabled: root.mode === root.keys.manualProxy
        spacing: 6 * appWindow.zoom
        Layout.leftMargin: 20 * appWindow.zoom

        SettingsTextField {
            id: host
            objectName: "proxyHost"
            label: qsTr("HTTP proxy") + App.loc.emptyString
            fieldWidth: 240
            text: root.app ? root.app.value(root.keys.httpProxyHost) : ""
            validator: (t) => root.mode !== root.keys.manualProxy || t.trim().length > 0
            onValidTextEdited: root.storeManual()
        }
        SettingsTextField {
            id: port
            objectName: "proxyPort"
            label: qsTr("Port") + App.loc.emptyString
            fieldWidth: 80
            text: root.app ? root.app.value(root.keys.httpProxyPort) : ""
            validator: (t) => root.mode !== root.keys.manualProxy || root.isPort(t)
            onValidTextEdited: root.storeManual()
        }
        SettingsTextField {
            id: user
            objectName: "proxyUser"
            label: qsTr("User name") + App.loc.emptyString
            fieldWidth: 240
            text: root.app ? root.app.value(root.keys.httpProxyUser) : ""
            onValidTextEdited: root.storeManual()
        }
        SettingsTextField {
            id: password
            objectName: "proxyPassword"
            label: qsTr("Password") + App.loc.emptyString
            fieldWidth: 240
            field.echoMode: TextInput.Password
            text: root.app ? root.app.value(root.keys.httpProxyPwd) : ""
            onValidTextEdited: root.storeManual()
        }
    }
}
