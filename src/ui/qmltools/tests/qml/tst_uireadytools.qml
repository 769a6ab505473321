import QtQuick
import QtTest
import "qrc:/qml_ui/common"

TestCase {
    name: "UiReadyTools"

    // What the window's stack is asked to do.
    QtObject {
        id: fakeStack
        property var calls: []
        function waClear() { calls = calls.concat(["clear"]); }
        function waPush(page) { calls = calls.concat([page === readyComponent ? "ready" : "waiting"]); }
    }
    // The frontend's load manager.
    QtObject {
        id: fakeLoadManager
        property bool ready: false
    }
    Component { id: readyComponent; Item {} }
    Component { id: waitingComponent; Item {} }
    Component {
        id: toolsComponent
        UiReadyTools {
            stack: fakeStack
            readyPage: readyComponent
            waitingPage: waitingComponent
            loadManager: fakeLoadManager
        }
    }

    function init() {
        fakeStack.calls = [];
        fakeLoadManager.ready = false;
    }

    // The window reports a change of readiness and its completion: one page.
    function test_each_state_makes_its_page_once() {
        const tools = createTemporaryObject(toolsComponent, this);
        compare(fakeStack.calls, ["clear", "waiting"]);
        tools.apply();
        compare(fakeStack.calls, ["clear", "waiting"]);
        fakeLoadManager.ready = true;
        tools.apply();
        compare(fakeStack.calls, ["clear", "waiting", "clear", "ready"]);
    }

    function test_callbacks_wait_for_ready() {
        const tools = createTemporaryObject(toolsComponent, this);
        let called = 0;
        tools.onReady(function() { ++called; });
        compare(called, 0);
        fakeLoadManager.ready = true;
        compare(called, 1);
        tools.onReady(function() { ++called; });
        compare(called, 2);
        compare(fakeStack.calls, ["clear", "waiting", "clear", "ready"]);
    }
}
