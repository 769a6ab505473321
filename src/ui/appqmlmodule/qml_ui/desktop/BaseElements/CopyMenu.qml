import QtQuick
import org.veltrane.vlt

// A menu with one entry that copies a text.
BaseContextMenu {
    id: root
    property string textToCopy

    BaseContextMenuItem {
        text: qsTr("Copy") + App.loc.emptyString
        onTriggered: {
            if (App.clipboard)
                App.clipboard.text = root.textToCopy;
        }
    }
}
