import QtQuick

// The part of a list's view below its last row: a click there clears the
// marks. It stands over the view, as a sibling of it: inside the view's
// content it took no clicks.
MouseArea {
    id: root

    property Flickable list: null
    property var selectedDownloadsTools: null

    x: list ? list.x : 0
    y: list ? list.y + list.originY + list.contentHeight - list.contentY : 0
    width: list ? list.width : 0
    height: list ? Math.max(0, list.height - list.contentHeight) : 0
    onClicked: if (selectedDownloadsTools) selectedDownloadsTools.clearSelection()
}
