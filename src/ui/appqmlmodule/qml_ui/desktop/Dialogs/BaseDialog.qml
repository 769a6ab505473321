import QtQuick
import QtQuick.Controls

// A modal dialog inside the main window: centred, framed, closed by Escape or
// its cross through closeClick, so that each dialog decides what closing means.
Popup {
    id: root
    property string title
    property bool showCloseButton: true
    default property alias content: item.content
    signal closeClick()
    // Return or Enter where no field of the dialog took it.
    signal returnPressed()

    parent: Overlay.overlay
    modal: true
    focus: true
    dim: false
    closePolicy: Popup.NoAutoClose
    padding: 0
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    background: null

    contentItem: BaseDialogItem {
        id: item
        focus: true
        title: root.title
        showCloseButton: root.showCloseButton
        onCloseClick: root.closeClick()
        Keys.onEscapePressed: root.closeClick()
        Keys.onReturnPressed: root.returnPressed()
        Keys.onEnterPressed: root.returnPressed()
    }

    onOpened: item.forceActiveFocus()
}
