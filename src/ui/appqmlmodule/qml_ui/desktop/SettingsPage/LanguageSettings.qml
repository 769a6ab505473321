import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// The interface's language: the system's, or one of the installed translations.
// The texts switch at once; a change of writing direction needs a restart.
SettingsGroup {
    id: root
    property SettingsKeys keys: SettingsKeys {}
    readonly property var app: App.settings ? App.settings.app : null
    readonly property string stored: {
        App.loc.currentTranslation; // read again once a switch has taken
        return app ? app.value(keys.localeName) : "";
    }
    readonly property var languages: {
        const list = [{value: "", text: qsTr("Same as the system") + App.loc.emptyString}];
        for (const name of App.loc.installedTranslations)
            list.push({value: name, text: root.languageText(name)});
        return list;
    }

    // The language in its own words, with its English name beside it.
    function languageText(name) {
        const own = Qt.locale(name).nativeLanguageName;
        const english = App.loc.translationLanguageString(name);
        if (!own)
            return english;
        const ownCapitalized = own.charAt(0).toUpperCase() + own.slice(1);
        return ownCapitalized === english ? english : ownCapitalized + " (" + english + ")";
    }

    function indexOfStored() {
        for (let i = 0; i < languages.length; ++i) {
            if (languages[i].value === stored)
                return i;
        }
        return 0;
    }

    title: qsTr("Language") + App.loc.emptyString

    RowLayout {
        spacing: 8 * appWindow.zoom
        BaseLabel { text: qsTr("Interface language") + App.loc.emptyString; Layout.minimumWidth: 180 * appWindow.zoom }
        BaseComboBox {
            objectName: "languageCombo"
            Accessible.name: qsTr("Interface language") + App.loc.emptyString
            Layout.preferredWidth: 260 * appWindow.zoom
            model: root.languages
            textRole: "text"
            currentIndex: root.indexOfStored()
            onActivated: (i) => App.loc.load(root.languages[i].value)
        }
    }

    BaseLabel {
        objectName: "languageRestartNote"
        visible: App.loc.needRestart
        text: qsTr("The window follows the new writing direction after a restart of %1.").arg(App.displayName) + App.loc.emptyString
    }
}
