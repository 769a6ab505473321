import QtQuick
import QtTest
import "qrc:/qml_ui/desktop/Tools"

TestCase {
    name: "UpdateTools"

    Item {
        id: appWindow
        property int updateDialogsOpened: 0
        signal checkUpdates()
        signal doDownloadUpdate()
        function updateDlgOpened() { ++updateDialogsOpened; }
    }

    QtObject {
        id: updater
        property int state: 0
        property int stage: 0
        property int initiator: 0
        property bool updatesAvailable: false
        property string changelog
        property string version: "9.1"
        property bool restartRequired: false
        property var calls: []
        function checkForUpdates() { calls = calls.concat(["check"]); }
        function downloadUpdates() { calls = calls.concat(["download"]); }
        function installUpdates() { calls = calls.concat(["install"]); }
        function reset() { calls = calls.concat(["reset"]); }
        function performRestart() { calls = calls.concat(["restart"]); }
        // An operation that ends: in progress, then finished.
        function end(whichStage, who) {
            stage = whichStage;
            initiator = who;
            state = 1;
            state = 3;
        }
    }

    component Place: QtObject {
        property var opened: []
        property bool isOpen: false
        function openWith(opener) {
            opener({ "tools": null, "openFor": (a, b) => { opened = opened.concat([b === undefined ? a : a + "|" + b]); } });
            isOpen = true;
            return true;
        }
        function close() { isOpen = false; }
    }
    Place { id: updatePlace }
    Place { id: whatsNewPlace }

    UpdateTools {
        id: tools
        updater: updater
        updateDialogPlace: updatePlace
        whatsNewDialogPlace: whatsNewPlace
    }

    function init() {
        updater.calls = [];
        updater.state = 0;
        updater.updatesAvailable = false;
        updater.changelog = "";
        updater.restartRequired = false;
        updatePlace.opened = [];
        whatsNewPlace.opened = [];
        appWindow.updateDialogsOpened = 0;
    }

    // stage: 0 check, 2 post-download check, 4 install; who: 1 automatic, 2 user.
    // Automatic installs (a setting of the program) are shown over the real
    // settings by the update panel's window test.
    function test_finished_operations_data() {
        return [
            { tag: "automatic check finds updates", stage: 0, who: 1, available: true, changes: "",
              restart: false, updateDialog: [""], whatsNew: [], calls: [] },
            { tag: "automatic check finds none", stage: 0, who: 1, available: false, changes: "",
              restart: false, updateDialog: [], whatsNew: [], calls: [] },
            { tag: "user check with a change log", stage: 0, who: 2, available: true, changes: "Faster",
              restart: false, updateDialog: [], whatsNew: ["9.1|Faster"], calls: [] },
            { tag: "user check without a change log", stage: 0, who: 2, available: true, changes: "",
              restart: false, updateDialog: [], whatsNew: [], calls: [] },
            { tag: "user's download checked: install", stage: 2, who: 2, available: true, changes: "",
              restart: false, updateDialog: [], whatsNew: [], calls: ["install"] },
            { tag: "automatic download checked: its panel", stage: 2, who: 1, available: true, changes: "",
              restart: false, updateDialog: [""], whatsNew: [], calls: [] },
            { tag: "user's install needs a restart", stage: 4, who: 2, available: true, changes: "",
              restart: true, updateDialog: [], whatsNew: [], calls: ["restart"] },
            { tag: "user's install without restart", stage: 4, who: 2, available: true, changes: "",
              restart: false, updateDialog: [], whatsNew: [], calls: [] }
        ];
    }
    function test_finished_operations(data) {
        updater.updatesAvailable = data.available;
        updater.changelog = data.changes;
        updater.restartRequired = data.restart;
        updater.end(data.stage, data.who);
        compare(updatePlace.opened, data.updateDialog);
        compare(whatsNewPlace.opened, data.whatsNew);
        compare(updater.calls, data.calls);
        compare(appWindow.updateDialogsOpened, data.updateDialog.length);
    }

    function test_window_requests() {
        appWindow.checkUpdates();
        compare(updater.calls, ["check"]);
        // The what's-new dialog's update button.
        appWindow.doDownloadUpdate();
        compare(updater.calls, ["check", "download"]);
        compare(updatePlace.opened, ["", ""]);
        verify(tools.showArrows);
        updater.state = 1;
        verify(tools.rotating);
        tools.cancel();
        compare(updater.calls, ["check", "download", "reset"]);
        verify(!updatePlace.isOpen);
    }
}
