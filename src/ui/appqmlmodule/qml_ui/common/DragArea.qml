import QtQuick

// A drag source for given MIME data. A press and release without a drag pass on
// as plain clicks, unless a drag starts within 500 ms after the release.
MouseArea {
    id: root
    property var mimeData: ({})
    property Item dragItem: root
    signal justPressed(var mouse)
    signal justReleased(var mouse)
    signal justClicked(var mouse)

    drag.target: dragItem
    drag.threshold: 8

    property var lastReleaseTime: 0
    property bool dragging: drag.active

    onPressed: mouse => justPressed(mouse)
    onReleased: mouse => {
        lastReleaseTime = Date.now();
        if (!dragging) {
            justReleased(mouse);
            clickTimer.pendingMouse = {"x": mouse.x, "y": mouse.y, "button": mouse.button, "modifiers": mouse.modifiers};
            clickTimer.restart();
        }
    }
    onDraggingChanged: {
        if (dragging) {
            if (Date.now() - lastReleaseTime < 500)
                clickTimer.stop();
            dragItem.Drag.mimeData = mimeData;
            dragItem.Drag.dragType = Drag.Automatic;
            dragItem.Drag.supportedActions = Qt.CopyAction;
            dragItem.Drag.active = true;
        } else {
            dragItem.Drag.active = false;
        }
    }

    Timer {
        id: clickTimer
        property var pendingMouse: null
        interval: 1
        onTriggered: root.justClicked(pendingMouse)
    }
}
