import QtQuick
import QtQuick.Controls
import org.veltrane.vlt

// Asked before the up and down buttons reorder a list sorted another way.
Dialog {
    id: root
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    title: qsTr("Switch to user-defined sorting of the download list?") + App.loc.emptyString
    standardButtons: Dialog.Ok | Dialog.Cancel
}
