import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// Which download events the program announces.
SettingsGroup {
    id: root
    property SettingsKeys keys: SettingsKeys {}
    readonly property var app: App.settings ? App.settings.app : null

    title: qsTr("Notifications") + App.loc.emptyString

    Repeater {
        model: [
            {key: root.keys.notifyOfAddedDownloads, text: qsTr("Notify of added downloads") + App.loc.emptyString},
            {key: root.keys.notifyOfFinishedDownloads, text: qsTr("Notify of finished downloads") + App.loc.emptyString},
            {key: root.keys.notifyOfFailedDownloads, text: qsTr("Notify of failed downloads") + App.loc.emptyString},
            {key: root.keys.notifyWhenAppInactiveOnly, text: qsTr("Only when the program is inactive") + App.loc.emptyString},
            {key: root.keys.enableSoundNotifications, text: qsTr("Play sounds") + App.loc.emptyString}
        ]
        BaseCheckBox {
            text: modelData.text
            checked: root.app ? App.settings.toBool(root.app.value(modelData.key)) : false
            onClicked: root.app.setValue(modelData.key, App.settings.fromBool(checked))
        }
    }

    BaseButton {
        objectName: "customizeSoundsButton"
        visible: !!App.soundNotifMgr
        text: qsTr("Customize sounds") + App.loc.emptyString
        onClicked: appWindow.openCustomizeSoundsDialog()
    }
}
