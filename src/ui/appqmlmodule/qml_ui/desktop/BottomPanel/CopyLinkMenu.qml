import QtQuick
import org.veltrane.vlt
import "../BaseElements"

// The right-click menu of a link.
BaseContextMenu {
    id: root
    property string url

    BaseContextMenuItem {
        text: qsTr("Copy link") + App.loc.emptyString
        onTriggered: {
            if (App.clipboard)
                App.clipboard.text = root.url;
        }
    }
}
