import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"
import "../Tools"

// "Rename file": one file of a finished download gets a new name in the same
// folder. A name is checked for an existing file half a second after each
// edit; OK waits for that answer, and the rename manager's answer ends the
// dialog or shows why it failed.
BaseDialog {
    id: root
    objectName: "RenameDownloadFileDialog"
    readonly property bool v2: appWindow.uiver === 2
    property double downloadId: -1
    property int fileIndex: 0
    property string currentName
    // With its trailing separator.
    property string folder
    // "", "checking", "exists" or "free", for checkedName.
    property string nameState: ""
    property string checkedName
    property bool okPending: false
    property bool renaming: false
    property string errorText
    readonly property string newName: nameField.text.trim()
    readonly property bool changed: newName.length > 0 && newName !== currentName
    // The rename manager takes plain names only: no folder parts.
    readonly property bool validName: newName.length > 0 && newName !== "." && newName !== ".."
                                      && newName.indexOf("/") < 0 && newName.indexOf("\u0000") < 0
    readonly property bool canAccept: !renaming && validName && !(changed && nameState === "exists")

    title: qsTr("Rename file") + App.loc.emptyString

    // Only a finished download with one file: the engine writes the others.
    function openFor(id, index) {
        if (!DownloadsTools.canRename(id))
            return false;
        const info = DownloadsTools.info(id);
        const file = info.fileInfo(index > 0 ? index : 0);
        if (!file)
            return false;
        downloadId = id;
        fileIndex = index > 0 ? index : 0;
        const path = info.destinationPath + "/" + file.path;
        currentName = App.tools.fileNamePart(path);
        folder = path.substring(0, path.length - currentName.length);
        nameState = "";
        checkedName = "";
        okPending = false;
        renaming = false;
        errorText = "";
        nameField.text = currentName;
        checkTimer.stop();
        open();
        const title = App.tools.fileTitlePart(currentName);
        nameField.forceActiveFocus();
        nameField.select(0, title.length > 0 && title !== currentName ? title.length : currentName.length);
        return true;
    }

    function check() {
        if (!changed || !validName || !App.filesOps) {
            nameState = "";
            return;
        }
        checkedName = newName;
        nameState = "checking";
        App.filesOps.checkIfPathExists(folder + newName);
    }

    function accept() {
        if (!canAccept)
            return;
        if (!changed) {
            close();
            return;
        }
        if (checkTimer.running || checkedName !== newName) {
            checkTimer.stop();
            check();
        }
        if (nameState === "checking") {
            okPending = true;
            return;
        }
        if (nameState !== "free")
            return;
        renaming = true;
        errorText = "";
        App.downloads.renameFilesMgr.renameFile(downloadId, fileIndex, newName);
    }

    function cancel() {
        checkTimer.stop();
        okPending = false;
        close();
    }

    onCloseClick: cancel()
    onReturnPressed: accept()

    Timer {
        id: checkTimer
        interval: 500
        onTriggered: root.check()
    }

    Connections {
        target: App.filesOps ? App.filesOps : null
        function onPathExistsResult(path, exists) {
            if (root.nameState !== "checking" || path !== root.folder + root.checkedName)
                return;
            root.nameState = exists ? "exists" : "free";
            if (root.okPending) {
                root.okPending = false;
                root.accept();
            }
        }
    }

    Connections {
        target: App.downloads ? App.downloads.renameFilesMgr : null
        function onFinished(id, error) {
            if (id !== root.downloadId || !root.renaming)
                return;
            root.renaming = false;
            // The error object lives only while this signal is delivered.
            if (error && error.hasError)
                root.errorText = error.displayTextLong;
            else
                root.close();
        }
    }

    ColumnLayout {
        Layout.preferredWidth: 460 * appWindow.zoom
        Layout.maximumWidth: 460 * appWindow.zoom
        spacing: 8 * appWindow.zoom

        BaseLabel {
            dialogLabel: true
            text: qsTr("New file name:") + App.loc.emptyString
        }

        BaseTextField {
            id: nameField
            objectName: "fileNameField"
            Layout.fillWidth: true
            enabled: !root.renaming
            onTextEdited: {
                root.errorText = "";
                root.nameState = "";
                checkTimer.restart();
            }
        }

        BaseLabel {
            objectName: "nameWarning"
            Layout.fillWidth: true
            visible: text.length > 0
            wrapMode: Text.Wrap
            color: root.v2 ? appWindow.theme_v2.danger : appWindow.theme.errorMessage
            text: root.errorText.length > 0 ? root.errorText
                : !root.validName && root.newName.length > 0 ? qsTr("A file name cannot contain \"/\".") + App.loc.emptyString
                : root.changed && root.nameState === "exists" && root.checkedName === root.newName
                  ? qsTr("A file with this name already exists.") + App.loc.emptyString : ""
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 6 * appWindow.zoom
            spacing: 8 * appWindow.zoom

            BaseButton {
                objectName: "okButton"
                blueBtn: true
                enabled: root.canAccept
                text: qsTr("OK") + App.loc.emptyString
                onClicked: root.accept()
            }
            BaseButton {
                objectName: "cancelButton"
                text: qsTr("Cancel") + App.loc.emptyString
                onClicked: root.cancel()
            }
        }
    }
}
