import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"
import "../BaseElements/V2"

// The update panel under the toolbar's indicator: the current stage's column,
// and in it the elements of the current state. Without an update manager in
// the program it never opens.
Popup {
    id: root
    objectName: "UpdateDialog"
    readonly property var updates: App.updates ? App.updates : null
    readonly property var m: tools && tools.updater ? tools.updater : (updates ? updates.wholeApp : null)
    // The update tools that opened it: the actions go through them.
    property var tools: null

    readonly property int stage: m ? m.stage : 0
    readonly property int state: m ? m.state : 0
    readonly property bool failed: state === 2
    readonly property bool finished: state === 3
    // A Finished stage that shows what Ready shows.
    readonly property bool asReady: finished && (stage === 1 || stage === 3)
    readonly property bool busy: !failed && (!finished || asReady)
    readonly property string appName: App.shortDisplayName

    readonly property string statusText: {
        if (!m)
            return "";
        if (failed)
            return stage === 1 ? qsTr("Error downloading update:")
                 : stage >= 3 ? qsTr("Error occurred during installation:")
                 : qsTr("Error:");
        if (busy)
            return stage === 0 ? qsTr("Checking for updates...")
                 : stage === 1 ? qsTr("Downloading update")
                 : stage === 2 ? qsTr("Checking...")
                 : qsTr("Installing updates");
        if (stage === 0)
            return m.updatesAvailable ? qsTr("New version is available") : qsTr("%1 is up to date").arg(appName);
        if (stage === 2)
            return m.initiator === 1 ? qsTr("Update downloaded") : "";
        return m.restartRequired ? qsTr("Relaunch %1 to update").arg(appName) : qsTr("%1 is up to date").arg(appName);
    }

    parent: Overlay.overlay
    modal: false
    focus: true
    closePolicy: Popup.NoAutoClose
    padding: 14 * appWindow.zoom
    topPadding: 22 * appWindow.zoom
    x: parent ? parent.width - width - 8 * appWindow.zoom : 0
    y: 44 * appWindow.zoom
    width: 320 * appWindow.zoom

    function act(name) {
        if (tools)
            tools[name]();
    }

    function openFor(text) {
        if (updates)
            open();
    }

    onClosed: {
        if (tools)
            tools.showDialog = false;
        if (appWindow.updateDlgClosed)
            appWindow.updateDlgClosed();
    }

    background: Item {
        // The arrow that points to the indicator above.
        Rectangle {
            width: 14 * appWindow.zoom
            height: width
            rotation: 45
            // Under the indicator, left of the main menu button.
            x: parent.width - 58 * appWindow.zoom
            y: 2 * appWindow.zoom
            color: substrate.color
            border.color: substrate.border.color
        }
        UpdateDialogSubstrate {
            id: substrate
            anchors.fill: parent
            anchors.topMargin: 8 * appWindow.zoom
        }
    }

    contentItem: ColumnLayout {
        spacing: 8 * appWindow.zoom

        BaseLabel {
            objectName: "updateStatus"
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: root.statusText + App.loc.emptyString
        }
        BaseLabel {
            objectName: "updateError"
            Layout.fillWidth: true
            visible: root.failed
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: root.m ? root.m.lastErrorDescription : ""
        }
        BaseHandCursorLabel {
            objectName: "whatsNewLink"
            color: appWindow.uiver === 2 ? appWindow.theme_v2.primary : appWindow.theme.link
            font.underline: true
            visible: !!root.m && root.stage === 0 && root.finished && root.m.updatesAvailable
                     && root.m.version !== "" && root.m.changelog !== ""
            text: qsTr("What's new in %1").arg(root.m ? root.m.version : "") + App.loc.emptyString
            onClicked: root.act("whatsNew")
        }
        ProgressBar_V2 {
            objectName: "updateProgress"
            Layout.fillWidth: true
            visible: root.busy
            running: true
            percent: root.m ? root.m.progress : -1
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8 * appWindow.zoom
            BaseButton {
                objectName: "retryButton"
                visible: root.failed
                text: qsTr("Retry") + App.loc.emptyString
                onClicked: root.act("check")
            }
            BaseButton {
                objectName: "updateButton"
                visible: root.stage === 0 && root.finished && !!root.m && root.m.updatesAvailable
                blueBtn: true
                text: qsTr("Update") + App.loc.emptyString
                onClicked: root.act("downloadUpdates")
            }
            BaseButton {
                objectName: "okButton"
                visible: root.stage === 0 && root.finished && !!root.m && !root.m.updatesAvailable
                text: qsTr("OK") + App.loc.emptyString
                onClicked: root.act("ok")
            }
            BaseButton {
                objectName: "installButton"
                visible: root.stage === 2 && root.finished && !!root.m && root.m.initiator === 1
                blueBtn: true
                text: qsTr("Install update") + App.loc.emptyString
                onClicked: root.m.installUpdates()
            }
            BaseButton {
                objectName: "relaunchButton"
                visible: root.stage === 4 && root.finished && !!root.m && root.m.restartRequired
                blueBtn: true
                text: qsTr("Relaunch") + App.loc.emptyString
                onClicked: root.act("relaunch")
            }
            BaseButton {
                objectName: "laterButton"
                visible: root.stage === 4 && root.finished && !!root.m && root.m.restartRequired
                text: qsTr("Later") + App.loc.emptyString
                onClicked: root.act("later")
            }
            BaseButton {
                objectName: "checkAgainButton"
                visible: root.stage === 4 && root.finished && !!root.m && !root.m.restartRequired
                text: qsTr("Check for updates") + App.loc.emptyString
                onClicked: root.act("check")
            }
            BaseButton {
                objectName: "cancelButton"
                visible: root.failed || (root.busy && (root.stage === 1 || root.stage === 2))
                         || (root.stage === 2 && root.finished && !!root.m && root.m.initiator === 1)
                text: qsTr("Cancel") + App.loc.emptyString
                onClicked: root.act("cancel")
            }
        }
    }
}
