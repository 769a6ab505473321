import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// One browser's switch: while on, the browser may start the host program
// that hands the extension's downloads over.
RowLayout {
    id: root
    property int browser
    property string browserName
    property bool installed: false
    property bool enabledHost: false
    signal switched(bool on)

    objectName: "browserHost_" + browser
    spacing: 12 * appWindow.zoom

    BaseCheckBox {
        id: box
        objectName: "browserHostCheck_" + root.browser
        text: qsTr("Let %1 hand downloads over").arg(root.browserName) + App.loc.emptyString
        checked: root.enabledHost
        onClicked: {
            root.switched(checked);
            // The files decide: show what they hold once the change is done.
            checked = Qt.binding(() => root.enabledHost);
        }
    }

    BaseLabel {
        objectName: "browserHostState_" + root.browser
        text: (root.installed ? qsTr("installed") : qsTr("not found on this computer")) + App.loc.emptyString
        color: appWindow.uiver === 2 ? appWindow.theme_v2.placeholderTextColor : appWindow.theme.placeholder
    }
}
