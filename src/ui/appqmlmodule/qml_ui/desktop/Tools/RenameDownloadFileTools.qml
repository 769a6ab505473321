import QtQuick
import org.veltrane.vlt 1.0

// One file of a finished download gets a new name in the same folder. A name
// is checked for an existing file half a second after each edit; accepting
// waits for that answer, and the rename manager's answer ends the rename or
// gives why it failed.
QtObject {
    id: root

    property double downloadId: -1
    property int fileIndex: 0
    property string currentName
    // With its trailing separator.
    property string folder
    // What the name field holds.
    property string editedName
    // "", "checking", "exists" or "free", for checkedName.
    property string nameState: ""
    property string checkedName
    property bool okPending: false
    property bool renaming: false
    property string errorText
    readonly property string newName: editedName.trim()
    readonly property bool changed: newName.length > 0 && newName !== currentName
    // The rename manager takes plain names only: no folder parts.
    readonly property bool validName: newName.length > 0 && newName !== "." && newName !== ".."
                                      && newName.indexOf("/") < 0 && newName.indexOf("\u0000") < 0
    readonly property bool canAccept: !renaming && validName && !(changed && nameState === "exists")
    readonly property string warningText: errorText.length > 0 ? errorText
        : !validName && newName.length > 0 ? qsTr("A file name cannot contain \"/\".") + App.loc.emptyString
        : changed && nameState === "exists" && checkedName === newName
          ? qsTr("A file with this name already exists.") + App.loc.emptyString : ""
    // The length of the name's title part, which the field selects first.
    readonly property int titleLength: {
        const title = App.tools ? App.tools.fileTitlePart(currentName) : "";
        return title.length > 0 && title !== currentName ? title.length : currentName.length;
    }

    // The rename is over (renamed, or nothing to rename).
    signal done()

    // Only a finished download's file: the engine writes the others.
    function load(id, index) {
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
        editedName = currentName;
        checkTimer.stop();
        return true;
    }

    function edit(text) {
        editedName = text;
        errorText = "";
        nameState = "";
        checkTimer.restart();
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
            done();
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
    }

    readonly property Timer checkTimer: Timer {
        interval: 500
        onTriggered: root.check()
    }

    readonly property Connections filesOpsConnections: Connections {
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

    readonly property Connections renameConnections: Connections {
        target: App.downloads ? App.downloads.renameFilesMgr : null
        function onFinished(id, error) {
            if (id !== root.downloadId || !root.renaming)
                return;
            root.renaming = false;
            // The error object lives only while this signal is delivered.
            if (error && error.hasError)
                root.errorText = error.displayTextLong;
            else
                root.done();
        }
    }
}
