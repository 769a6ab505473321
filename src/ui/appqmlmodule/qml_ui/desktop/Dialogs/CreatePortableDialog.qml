import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// "Create portable version" into a folder, with its progress and its error.
// Without the creator in the program it never opens.
BaseDialog {
    id: root
    objectName: "CreatePortableDialog"
    readonly property var creator: App.portableVersionCreator ? App.portableVersionCreator : null
    readonly property string folder: folderField.text.trim().replace(/(.)\/+$/, "$1")
    readonly property bool folderValid: folder.length > 0 && App.tools.isLocalAbsoluteFilePathValid(folder)
    property bool running: false
    property int percents: 0
    property string error: ""

    title: qsTr("Create portable version") + App.loc.emptyString

    function openFor() {
        if (!creator)
            return
        error = ""
        open()
    }

    function create() {
        if (!creator || running || !folderValid)
            return
        error = ""
        creator.create(folder)
    }

    Connections {
        target: root.creator
        ignoreUnknownSignals: true
        function onRunning(isRunning) {
            root.running = isRunning
            if (isRunning)
                return
            root.error = root.creator.errorString(false)
            if (root.error === "")
                root.close()
        }
        function onProgress(percents) { root.percents = percents }
    }

    onCloseClick: if (!running) close()

    ColumnLayout {
        Layout.preferredWidth: 480 * appWindow.zoom
        spacing: 8 * appWindow.zoom

        BaseLabel { dialogLabel: true; text: qsTr("Folder of the portable version:") + App.loc.emptyString }
        RowLayout {
            Layout.fillWidth: true
            spacing: 6 * appWindow.zoom
            BaseTextField { id: folderField; objectName: "folderField"; Layout.fillWidth: true; focus: true; enabled: !root.running }
            PickFileButton {
                folder: true
                enabled: !root.running
                dialogTitle: root.title
                currentFolder: App.tools.qmlUrlFromLocalFile(root.folder)
                onPicked: path => folderField.text = path
            }
        }
        BaseLabel {
            visible: root.running
            text: qsTr("Creating... %1%").arg(root.percents) + App.loc.emptyString
        }
        BaseLabel {
            objectName: "createError"
            Layout.fillWidth: true
            visible: root.error !== ""
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: root.error
            color: appWindow.theme.errorMessage
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 6 * appWindow.zoom
            spacing: 8 * appWindow.zoom
            BaseButton {
                objectName: "okButton"
                blueBtn: true
                enabled: !!root.creator && !root.running && root.folderValid
                text: qsTr("Create") + App.loc.emptyString
                onClicked: root.create()
            }
            BaseButton {
                objectName: "cancelButton"
                enabled: !root.running
                text: qsTr("Cancel") + App.loc.emptyString
                onClicked: root.close()
            }
        }
    }
}
