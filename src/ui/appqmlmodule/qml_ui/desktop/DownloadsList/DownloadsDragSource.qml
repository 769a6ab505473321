import QtQuick
import org.veltrane.vlt 1.0
import "../Tools"

// Drags a row's files out as a URI list: all checked downloads' files when
// the row is checked, else its own with an image of its title.
Item {
    id: root

    property var view: null
    property double downloadId: -1
    property bool rowChecked: false
    property Item imageSource: null

    // Read at the press: a row shown in a long list never walks its files
    // or the checked ids unless it is dragged.
    property string uriList: ""
    property bool dragsChecked: false
    function refresh() {
        dragsChecked = rowChecked && view.selectedDownloadsTools.draggableCheckedIds.indexOf(downloadId) !== -1;
        var info = dragsChecked ? null : DownloadsTools.info(downloadId);
        uriList = dragsChecked ? view.selectedDownloadsTools.draggableCheckedFilesDragUriList
                : (info ? info.filesDragUriList.join("\n") : "");
    }
    readonly property bool rcClientActive: App.rc && App.rc.client ? App.rc.client.active === true : false
    enabled: !rcClientActive

    Drag.active: dragArea.drag.active
    Drag.dragType: Drag.Automatic
    Drag.supportedActions: Qt.CopyAction | Qt.MoveAction
    Drag.mimeData: ({ "text/uri-list": uriList })
    Drag.onDragStarted: {
        if (typeof appWindow !== "undefined")
            appWindow.disableDrop = true;
    }
    Drag.onDragFinished: function(dropAction) {
        if (typeof appWindow !== "undefined")
            appWindow.disableDrop = false;
        if (dropAction === Qt.MoveAction) {
            var ids = root.dragsChecked ? root.view.selectedDownloadsTools.draggableCheckedIds : [root.downloadId];
            App.downloads.mgr.forceCheckForMissingFiles(ids);
        }
    }

    MouseArea {
        id: dragArea
        anchors.fill: parent
        drag.target: root.uriList !== "" ? dragProxy : null
        // Without a drag the press counts as one on the row; with nothing
        // to drag it goes on to what lies below.
        onPressed: function(mouse) {
            root.refresh();
            if (root.uriList === "") {
                mouse.accepted = false;
                return;
            }
            if (!root.dragsChecked && root.imageSource)
                root.imageSource.grabToImage(function(result) { root.Drag.imageSource = result.url; });
            mouse.accepted = true;
        }
        onReleased: function(mouse) {
            if (!drag.active)
                root.view.selectedDownloadsTools.downloadMousePressed(root.downloadId, mouse);
        }
    }
    Item { id: dragProxy }
}
