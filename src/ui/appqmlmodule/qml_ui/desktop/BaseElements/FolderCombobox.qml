import QtQuick
import org.veltrane.vlt

// An editable folder field that offers the recently used folders.
BaseComboBox {
    id: root
    property string folder
    readonly property var recentFolders: App.recentFolders && App.recentFolders.list ? App.recentFolders.list : []

    editable: true
    model: recentFolders
    editText: folder
    onAccepted: folder = editText.trim()
    onActivated: index => folder = recentFolders[index]
    Component.onCompleted: editText = folder
}
