import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// Theme, interface version and zoom; every open window follows at once.
SettingsGroup {
    id: root
    readonly property var tools: appWindow.uiSettingsTools
    readonly property var themes: [
        {value: "light", text: qsTr("Light") + App.loc.emptyString},
        {value: "dark", text: qsTr("Dark") + App.loc.emptyString},
        {value: "system", text: qsTr("Same as the system") + App.loc.emptyString}
    ]
    readonly property var zooms: [0.75, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0]

    title: qsTr("Interface") + App.loc.emptyString

    function indexOfTheme(value) {
        for (let i = 0; i < themes.length; ++i) {
            if (themes[i].value === value)
                return i;
        }
        return 2;
    }

    function nearestZoom(value) {
        let best = 2;
        for (let i = 0; i < zooms.length; ++i) {
            if (Math.abs(zooms[i] - value) < Math.abs(zooms[best] - value))
                best = i;
        }
        return best;
    }

    RowLayout {
        spacing: 8 * appWindow.zoom
        BaseLabel { text: qsTr("Theme") + App.loc.emptyString; Layout.minimumWidth: 180 * appWindow.zoom }
        BaseComboBox {
            objectName: "themeCombo"
            Accessible.name: qsTr("Theme") + App.loc.emptyString
            Layout.preferredWidth: 200 * appWindow.zoom
            model: root.themes
            textRole: "text"
            currentIndex: root.indexOfTheme(root.tools.settings.theme)
            onActivated: (i) => root.tools.settings.theme = root.themes[i].value
        }
    }

    RowLayout {
        spacing: 8 * appWindow.zoom
        BaseLabel { text: qsTr("Interface version") + App.loc.emptyString; Layout.minimumWidth: 180 * appWindow.zoom }
        BaseComboBox {
            objectName: "versionCombo"
            Accessible.name: qsTr("Interface version") + App.loc.emptyString
            Layout.preferredWidth: 200 * appWindow.zoom
            model: [qsTr("Classic") + App.loc.emptyString, qsTr("New") + App.loc.emptyString]
            currentIndex: appWindow.uiver === 2 ? 1 : 0
            onActivated: (i) => root.tools.settings.uiVersion = i + 1
        }
    }

    RowLayout {
        spacing: 8 * appWindow.zoom
        BaseLabel { text: qsTr("Zoom") + App.loc.emptyString; Layout.minimumWidth: 180 * appWindow.zoom }
        BaseComboBox {
            objectName: "zoomCombo"
            Layout.preferredWidth: 200 * appWindow.zoom
            model: root.zooms.map(z => Math.round(z * 100) + "%")
            currentIndex: root.nearestZoom(appWindow.zoom)
            onActivated: (i) => root.tools.settings.zoom = root.zooms[i]
        }
    }

    BaseLabel {
        objectName: "versionText"
        text: qsTr("Version %1").arg(App.version) + App.loc.emptyString
    }
}
