import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../../BaseElements"

// The language every media download of a batch prefers, from the known languages.
RowLayout {
    id: root
    property string languageCode: ""
    readonly property var languages: App.knownLanguagesModel ? App.knownLanguagesModel.toQmlModel() : []
    // Until the user picks one, each link keeps the language its site prefers.
    readonly property var choices: [{"languageName": qsTr("Default") + App.loc.emptyString, "languageCode": ""}].concat(languages)
    signal chosen(string languageCode)
    visible: languages.length > 0
    spacing: 8 * appWindow.zoom

    BaseLabel {
        dialogLabel: true
        text: qsTr("Language") + App.loc.emptyString
    }
    BaseComboBox {
        objectName: "batchLanguageCombo"
        Layout.preferredWidth: 200 * appWindow.zoom
        textRole: "languageName"
        valueRole: "languageCode"
        model: root.choices
        currentIndex: Math.max(0, indexOfValue(root.languageCode))
        onActivated: root.chosen(currentValue)
    }
}
