import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../../BaseElements"

// Whether subtitles come along, and in which languages.
ColumnLayout {
    id: root
    // Rows with languageName and languageCode: the download's own subtitles,
    // or the known languages for a batch.
    property var languages: []
    property bool download: false
    property var selectedCodes: []
    signal changed(bool download, var codes)
    visible: languages.length > 0
    spacing: 4 * appWindow.zoom

    function toggled(code, on) {
        let codes = selectedCodes.filter(c => c !== code);
        if (on)
            codes.push(code);
        selectedCodes = codes;
        changed(download, codes);
    }

    BaseCheckBox {
        objectName: "subtitlesCheckBox"
        text: qsTr("Download subtitles") + App.loc.emptyString
        checked: root.download
        onClicked: { root.download = checked; root.changed(checked, root.selectedCodes); }
    }

    // A long list (every known language, for a batch) is one choice in a list.
    readonly property bool longList: languages.length > 8

    BaseComboBox {
        objectName: "subtitlesLanguageCombo"
        Layout.leftMargin: 22 * appWindow.zoom
        Layout.preferredWidth: 220 * appWindow.zoom
        visible: root.download && root.longList
        textRole: "languageName"
        valueRole: "languageCode"
        // No language chosen leaves the choice to each download's site.
        model: root.longList ? [{"languageName": qsTr("Default") + App.loc.emptyString, "languageCode": ""}].concat(root.languages) : []
        currentIndex: Math.max(0, root.selectedCodes.length ? indexOfValue(root.selectedCodes[0]) : 0)
        onActivated: {
            root.selectedCodes = currentValue ? [currentValue] : [];
            root.changed(root.download, root.selectedCodes);
        }
    }

    Flow {
        Layout.fillWidth: true
        Layout.leftMargin: 22 * appWindow.zoom
        visible: root.download && !root.longList
        spacing: 10 * appWindow.zoom
        Repeater {
            model: root.longList ? [] : root.languages
            BaseCheckBox {
                objectName: "subtitlesLanguage_" + modelData.languageCode
                text: String(modelData.languageName || modelData.languageCode)
                checked: root.selectedCodes.indexOf(modelData.languageCode) >= 0
                onClicked: root.toggled(modelData.languageCode, checked)
            }
        }
    }
}
