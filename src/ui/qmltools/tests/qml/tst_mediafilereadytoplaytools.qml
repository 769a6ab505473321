import QtQuick
import QtTest
import "qrc:/qml_ui/desktop/Tools"

TestCase {
    name: "MediaFileReadyToPlayTools"

    Item {
        id: appWindow
        property int raised: 0
        function showWindow(forceForeground) { if (forceForeground) ++raised; }
    }

    // A dialog place that opens at once and tells what it was opened for.
    QtObject {
        id: place
        property bool opened: false
        property var shown: []
        property bool available: true
        property QtObject item: QtObject {
            signal closed()
            function openFor(id, index) { place.shown = place.shown.concat([id + ":" + index]); place.opened = true; }
        }
        function openWith(opener) {
            if (!available)
                return false;
            opener(item);
            return true;
        }
        function closeDialog() { opened = false; item.closed(); }
    }

    MediaFileReadyToPlayTools { id: tools; dialogPlace: place }

    function init() {
        tools.queue = [];
        place.opened = false;
        place.shown = [];
        place.available = true;
        appWindow.raised = 0;
    }

    // One at a time, in the order the engine told them, each bringing the
    // window forward.
    function test_notices_follow_one_another() {
        tools.enqueue(11, 0);
        tools.enqueue(12, 2);
        tools.enqueue(13, 1);
        compare(place.shown, ["11:0"]);
        compare(tools.queue.length, 2);
        place.closeDialog();
        compare(place.shown, ["11:0", "12:2"]);
        place.closeDialog();
        place.closeDialog();
        compare(place.shown, ["11:0", "12:2", "13:1"]);
        compare(tools.queue.length, 0);
        compare(appWindow.raised, 3);
    }

    // A place without its dialog keeps the notice for later.
    function test_notice_waits_while_the_dialog_cannot_open() {
        place.available = false;
        tools.enqueue(21, 0);
        compare(tools.queue.length, 1);
        compare(appWindow.raised, 0);
        place.available = true;
        tools.showNext();
        compare(place.shown, ["21:0"]);
        compare(tools.queue.length, 0);
    }
}
