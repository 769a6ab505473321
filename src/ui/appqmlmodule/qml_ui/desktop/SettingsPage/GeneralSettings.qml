import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// How the window behaves.
SettingsGroup {
    id: root
    readonly property var s: appWindow.uiSettingsTools.settings

    title: qsTr("General") + App.loc.emptyString

    BaseCheckBox {
        objectName: "closeHidesApp"
        text: qsTr("Closing the window keeps %1 running in the background").arg(App.displayName) + App.loc.emptyString
        checked: root.s.closeButtonHidesApp
        onClicked: root.s.closeButtonHidesApp = checked
    }
    BaseCheckBox {
        text: qsTr("Open a window for each running download") + App.loc.emptyString
        checked: root.s.enableStandaloneDownloadsWindows
        onClicked: root.s.enableStandaloneDownloadsWindows = checked
    }
    BaseCheckBox {
        text: qsTr("Open the add-download dialogs in their own windows") + App.loc.emptyString
        checked: root.s.enableStandaloneCreateDownloadsWindows
        onClicked: root.s.enableStandaloneCreateDownloadsWindows = checked
    }
    BaseCheckBox {
        text: qsTr("Clicking a download opens the bottom panel") + App.loc.emptyString
        checked: root.s.toggleBottomPanelByClickingOnDownload
        onClicked: root.s.toggleBottomPanelByClickingOnDownload = checked
    }
}
