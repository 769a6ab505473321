import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// Whether the program looks for its updates by itself and installs them.
SettingsGroup {
    id: root
    property SettingsKeys keys: SettingsKeys {}
    readonly property var app: App.settings ? App.settings.app : null

    visible: appWindow.updateSupported
    title: qsTr("Update") + App.loc.emptyString

    BaseCheckBox {
        objectName: "checkUpdatesAutomatically"
        text: qsTr("Check for updates automatically") + App.loc.emptyString
        checked: !!root.app && App.settings.toBool(root.app.value(root.keys.checkUpdatesAutomatically))
        onClicked: root.app.setValue(root.keys.checkUpdatesAutomatically, App.settings.fromBool(checked))
    }
    BaseCheckBox {
        objectName: "installUpdatesAutomatically"
        text: qsTr("Install updates automatically") + App.loc.emptyString
        checked: !!root.app && App.settings.toBool(root.app.value(root.keys.installUpdatesAutomatically))
        onClicked: root.app.setValue(root.keys.installUpdatesAutomatically, App.settings.fromBool(checked))
    }
}
