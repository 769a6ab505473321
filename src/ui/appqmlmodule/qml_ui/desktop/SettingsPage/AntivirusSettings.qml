import QtQuick
import QtQuick.Layouts
import QtQuick.Dialogs
import org.veltrane.vlt 1.0
import "../BaseElements"

// The scanner that checks finished downloads: one the program found on this
// computer, or a program of the user's with its arguments.
SettingsGroup {
    id: root
    property SettingsKeys keys: SettingsKeys {}
    readonly property var dmcore: App.settings ? App.settings.dmcore : null
    readonly property var known: App.knownAntiviruses ? App.knownAntiviruses : null
    readonly property var scanners: {
        const list = [];
        const uids = known ? known.uids().slice().sort() : [];
        for (const uid of uids)
            list.push({uid: uid, text: known.antivirusDisplayName(uid)});
        list.push({uid: keys.customAntivirus, text: qsTr("A program of my choice") + App.loc.emptyString});
        return list;
    }
    readonly property string storedUid: dmcore ? dmcore.value(keys.antivirusUid) : ""
    property string chosenUid: storedUid
    readonly property bool custom: chosenUid === keys.customAntivirus
    // The service's own text for arguments it would not take.
    readonly property string argsError: App.settings ? App.settings.isValidCustomAntivirusArgs(args.text) : ""

    title: qsTr("Antivirus") + App.loc.emptyString
    invalid: custom && argsError.length > 0

    function indexOfUid(uid) {
        for (let i = 0; i < scanners.length; ++i) {
            if (scanners[i].uid === uid)
                return i;
        }
        return scanners.length - 1;
    }

    RowLayout {
        spacing: 8 * appWindow.zoom
        BaseLabel { text: qsTr("Scanner") + App.loc.emptyString; Layout.minimumWidth: 180 * appWindow.zoom }
        BaseComboBox {
            objectName: "antivirusCombo"
            Accessible.name: qsTr("Scanner") + App.loc.emptyString
            Layout.preferredWidth: 260 * appWindow.zoom
            model: root.scanners
            textRole: "text"
            currentIndex: root.indexOfUid(root.chosenUid)
            onActivated: (i) => {
                root.chosenUid = root.scanners[i].uid;
                if (root.dmcore)
                    root.dmcore.setValue(root.keys.antivirusUid, root.chosenUid);
            }
        }
    }

    RowLayout {
        visible: root.custom
        spacing: 8 * appWindow.zoom
        SettingsTextField {
            id: path
            objectName: "antivirusPath"
            label: qsTr("Program") + App.loc.emptyString
            fieldWidth: 300
            text: root.dmcore ? root.dmcore.value(root.keys.antivirusPath) : ""
            onValidTextEdited: (text) => root.dmcore.setValue(root.keys.antivirusPath, text)
        }
        BaseButton {
            objectName: "antivirusPathPick"
            text: qsTr("Browse...") + App.loc.emptyString
            onClicked: programDialog.open()
        }
    }

    SettingsTextField {
        id: args
        visible: root.custom
        objectName: "antivirusArgs"
        label: qsTr("Arguments") + App.loc.emptyString
        fieldWidth: 300
        text: root.dmcore ? root.dmcore.value(root.keys.antivirusArgs) : ""
        validator: (t) => !App.settings || App.settings.isValidCustomAntivirusArgs(t).length === 0
        onValidTextEdited: (text) => root.dmcore.setValue(root.keys.antivirusArgs, text)
    }

    BaseLabel {
        objectName: "antivirusArgsHint"
        visible: root.custom
        Layout.leftMargin: 188 * appWindow.zoom
        text: root.argsError.length ? root.argsError
                                    : qsTr("%path% stands for the downloaded file.") + App.loc.emptyString
        color: root.argsError.length ? (appWindow.uiver === 2 ? appWindow.theme_v2.danger : appWindow.theme.errorMessage)
                                     : (appWindow.uiver === 2 ? appWindow.theme_v2.placeholderTextColor : appWindow.theme.placeholder)
    }

    BaseCheckBox {
        objectName: "antivirusAuto"
        text: qsTr("Check every finished download") + App.loc.emptyString
        checked: root.dmcore ? App.settings.toBool(root.dmcore.value(root.keys.autoLaunchAntivirusForFinishedDownloads)) : false
        onClicked: root.dmcore.setValue(root.keys.autoLaunchAntivirusForFinishedDownloads, App.settings.fromBool(checked))
    }

    FileDialog {
        id: programDialog
        title: qsTr("Choose the scanner program") + App.loc.emptyString
        fileMode: FileDialog.OpenFile
        onAccepted: {
            const file = App.tools.url(selectedFile).toLocalFile();
            path.text = file;
            root.dmcore.setValue(root.keys.antivirusPath, file);
        }
    }
}
