import QtQuick
import org.veltrane.vlt 1.0
import "../BaseElements"
import "../Tools"

// The status line of the general tab: what the download does, or its error.
BaseLabel {
    id: root
    property var itemTools: null
    readonly property var err: itemTools ? itemTools.shownError : null
    objectName: "bottomPanelStatus"
    elide: Text.ElideRight
    color: err ? (v2 ? appWindow.theme_v2.danger : appWindow.theme.errorMessage) : (v2 ? appWindow.theme_v2.textColor : appWindow.theme.foreground)
    text: !itemTools ? ""
        : err ? (err.displayTextShort || err.displayTextLong || (qsTr("Error") + App.loc.emptyString))
        : itemTools.statusText !== "" ? itemTools.statusText
        : itemTools.running ? (qsTr("Downloading") + App.loc.emptyString) : ""
}
