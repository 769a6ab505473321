import QtQuick
import org.veltrane.vlt 1.0

// "Add mirror": another address of the same file for the download.
ChangeUrlDialog {
    objectName: "AddMirrorDialog"
    mirror: true
    title: qsTr("Add mirror") + App.loc.emptyString
}
