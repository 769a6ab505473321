import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../../BaseElements"

// The audio language of a media download whose versions come in several languages.
RowLayout {
    id: root
    property var selector: null
    // Distinct languages of the versions, in their order.
    readonly property var languages: {
        let list = [];
        const n = selector ? selector.versionCount : 0;
        for (let i = 0; i < n; ++i) {
            const l = selector.language(i);
            if (l && list.indexOf(l) < 0)
                list.push(l);
        }
        return list;
    }
    readonly property string selectedLanguage: selector && selector.selectedVersion >= 0
                                               ? selector.language(selector.selectedVersion) : ""
    signal chosen(string languageCode)
    visible: languages.length > 1
    spacing: 8 * appWindow.zoom

    function displayName(code) {
        return App.knownLanguagesModel ? App.knownLanguagesModel.languageDisplayName(code) : code;
    }

    BaseLabel {
        dialogLabel: true
        text: qsTr("Language") + App.loc.emptyString
    }
    BaseComboBox {
        objectName: "languageCombo"
        Layout.preferredWidth: 200 * appWindow.zoom
        model: root.languages.map(code => root.displayName(code))
        currentIndex: Math.max(0, root.languages.indexOf(root.selectedLanguage))
        onActivated: index => root.chosen(root.languages[index])
    }
}
