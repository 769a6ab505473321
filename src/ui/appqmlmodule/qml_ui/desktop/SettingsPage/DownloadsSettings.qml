import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// The download folder and the engine's download behaviour.
SettingsGroup {
    id: root
    property SettingsKeys keys: SettingsKeys {}
    readonly property var dmcore: App.settings ? App.settings.dmcore : null

    title: qsTr("Downloads") + App.loc.emptyString
    invalid: !folder.valid

    SettingsTextField {
        id: folder
        objectName: "downloadFolder"
        label: qsTr("Download folder") + App.loc.emptyString
        fieldWidth: 360
        text: root.dmcore ? root.dmcore.value(root.keys.defaultDownloadPath) : ""
        // The engine saves into this folder from anywhere: only an absolute path.
        validator: (t) => !App.tools || App.tools.isLocalAbsoluteFilePathValid(t)
        onValidTextEdited: (text) => root.dmcore.setValue(root.keys.defaultDownloadPath, text)
    }

    BaseCheckBox {
        objectName: "autoRetryFailed"
        text: qsTr("Automatically retry failed downloads") + App.loc.emptyString
        checked: root.dmcore ? App.settings.toBool(root.dmcore.value(root.keys.autoRetryFailedDownloads)) : false
        onClicked: root.dmcore.setValue(root.keys.autoRetryFailedDownloads, App.settings.fromBool(checked))
    }

    BaseCheckBox {
        text: qsTr("Restart downloads that are unacceptably slow") + App.loc.emptyString
        checked: root.dmcore ? App.settings.toBool(root.dmcore.value(root.keys.detectUnacceptablySlowDownloads)) : false
        onClicked: root.dmcore.setValue(root.keys.detectUnacceptablySlowDownloads, App.settings.fromBool(checked))
    }
}
