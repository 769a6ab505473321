import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// The add-ons page. It lists what the add-ons service offers and says so when
// it offers nothing (add-ons are not part of this build).
Item {
    id: root
    objectName: "PluginsPage"
    readonly property string pageName: "PluginsPage"
    readonly property bool v2: appWindow.uiver === 2
    readonly property var plugins: App.plugins ? App.plugins : null
    readonly property var model: plugins && plugins.model ? plugins.model : null
    property alias keyboardFocusItem: list

    function leave() {
        if (appWindow.stackView.currentItem === root)
            appWindow.stackView.pop();
    }

    Keys.onEscapePressed: leave()

    Rectangle {
        anchors.fill: parent
        color: root.v2 ? appWindow.theme_v2.bgColor : appWindow.theme.background
    }

    RowLayout {
        id: header
        x: 16 * appWindow.zoom
        width: parent.width - 2 * x
        height: 48 * appWindow.zoom
        spacing: 12 * appWindow.zoom

        BaseButton {
            objectName: "pluginsBackButton"
            text: qsTr("Back") + App.loc.emptyString
            onClicked: root.leave()
        }
        BaseLabel {
            text: qsTr("Add-ons") + App.loc.emptyString
            font.pixelSize: (root.v2 ? 20 : 22) * appWindow.fontZoom
            font.weight: Font.DemiBold
            Layout.fillWidth: true
        }
    }

    ListView {
        id: list
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        x: 16 * appWindow.zoom
        width: parent.width - 2 * x
        clip: true
        focus: true
        model: root.model
        Keys.onEscapePressed: root.leave()
        delegate: BaseLabel {
            width: list.width
            text: typeof model.title === "string" ? model.title : ""
            elide: Text.ElideRight
        }
    }

    BaseLabel {
        objectName: "noPluginsText"
        anchors.centerIn: parent
        visible: list.count === 0
        text: qsTr("No add-ons are installed.") + App.loc.emptyString
        color: root.v2 ? appWindow.theme_v2.bg600 : appWindow.theme.emptyListText
    }
}
