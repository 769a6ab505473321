import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import org.veltrane.vlt.appconstants
import "../BaseElements"

// "Warning: file exists already": a download is about to write over a file.
// Renaming keeps both and is what happens when nobody answers in time;
// "Remember my choice for all downloads" makes the answer the engine's
// setting for every later download.
BaseDialog {
    id: root
    objectName: "FilesExistsDialog"
    property double downloadId: -1
    property int fileIndex: -1
    property var files: []
    property int secondsLeft: AppConstants.FileExistsActionTimeout
    // Answers of AbstractDownloadsUi::DownloadFileExistsAction and the engine's
    // ExistingFileReaction setting (DefrRename, DefrOverwrite).
    readonly property int actionRename: 0
    readonly property int actionOverwrite: 1
    readonly property int actionAbort: 2
    readonly property int settingExistingFileReaction: 32
    readonly property var reactionOfAction: ({0: "2", 1: "3"})

    title: qsTr("Warning: file exists already") + App.loc.emptyString

    function openFor(id, index, existingFiles) {
        downloadId = id;
        fileIndex = index;
        files = existingFiles ? existingFiles : [];
        rememberChoice.checked = false;
        secondsLeft = AppConstants.FileExistsActionTimeout;
        open();
    }

    function answer(action) {
        const mgr = App.downloads ? App.downloads.filesExistsActionsMgr : null;
        const id = downloadId, index = fileIndex;
        const remember = rememberChoice.checked && action !== actionAbort;
        close();
        if (remember && App.settings && App.settings.dmcore)
            App.settings.dmcore.setValue(settingExistingFileReaction, reactionOfAction[action]);
        if (mgr && id >= 0)
            mgr.submitAction(id, index, action, remember);
    }

    onCloseClick: answer(actionAbort)

    Timer {
        interval: 1000
        repeat: true
        running: root.opened
        onTriggered: {
            if (--root.secondsLeft <= 0)
                root.answer(root.actionRename);
        }
    }

    ColumnLayout {
        Layout.preferredWidth: 480 * appWindow.zoom
        Layout.maximumWidth: 480 * appWindow.zoom
        spacing: 8 * appWindow.zoom

        DialogWrappedLabel {
            Layout.fillWidth: true
            text: root.files.length > 1 ? qsTr("These files exist already:") + App.loc.emptyString
                                        : qsTr("This file exists already:") + App.loc.emptyString
        }
        Column {
            Layout.fillWidth: true
            Repeater {
                model: root.files.slice(0, 5)
                ElidedLabelWithTooltip {
                    objectName: "existingFile" + index
                    width: parent.width
                    elide: Text.ElideMiddle
                    textFormat: Text.PlainText
                    text: String(modelData).replace(/[\r\n\t]+/g, " ")
                }
            }
        }
        BaseLabel {
            visible: root.files.length > 5
            text: (qsTr("and %1 more") + App.loc.emptyString).arg(root.files.length - 5)
        }

        BaseCheckBox {
            id: rememberChoice
            objectName: "rememberChoice"
            text: qsTr("Remember my choice for all downloads") + App.loc.emptyString
        }

        BaseLabel {
            objectName: "countdownText"
            dialogLabel: true
            text: (qsTr("The file will be renamed in %1 s.") + App.loc.emptyString).arg(root.secondsLeft)
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 6 * appWindow.zoom
            spacing: 8 * appWindow.zoom

            BaseButton {
                objectName: "okButton"
                blueBtn: true
                text: qsTr("Rename") + App.loc.emptyString
                onClicked: root.answer(root.actionRename)
            }
            BaseButton {
                objectName: "overwriteButton"
                text: qsTr("Overwrite") + App.loc.emptyString
                onClicked: root.answer(root.actionOverwrite)
            }
            BaseButton {
                objectName: "cancelButton"
                text: qsTr("Cancel") + App.loc.emptyString
                onClicked: root.answer(root.actionAbort)
            }
        }
    }
}
