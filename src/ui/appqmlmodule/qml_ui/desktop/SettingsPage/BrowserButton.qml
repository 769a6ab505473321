import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// Opens the store page of the program's extension in one browser; only a
// browser found on this computer can open it.
BaseButton {
    id: root
    property int browser
    property string browserName
    property bool installed: false

    objectName: "browserButton_" + browser
    text: browserName
    enabled: installed
    onClicked: if (App.integration) App.integration.installBrowserExtension(root.browser)
}
