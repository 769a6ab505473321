import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../../BaseElements"

// The size of the download and the free space where it goes; a size the
// server does not tell is shown as unknown.
RowLayout {
    id: root
    property real size: -1
    property real freeSpace: -1
    readonly property bool notEnoughSpace: freeSpace >= 0 && size > 0 && size > freeSpace
    spacing: 12 * appWindow.zoom

    function bytes(n) {
        if (typeof App.bytesAsText === "function")
            return App.bytesAsText(n)
        return n + " B"
    }

    BaseLabel {
        objectName: "sizeText"
        dialogLabel: true
        text: (qsTr("Size: %1") + App.loc.emptyString).arg(root.size >= 0 ? root.bytes(root.size)
                                                                           : qsTr("Unknown") + App.loc.emptyString)
    }

    BaseLabel {
        objectName: "freeSpaceText"
        visible: root.freeSpace >= 0
        dialogLabel: true
        text: (qsTr("Free space: %1") + App.loc.emptyString).arg(root.bytes(root.freeSpace))
    }

    BaseLabel {
        objectName: "notEnoughSpaceText"
        visible: root.notEnoughSpace
        Layout.fillWidth: true
        elide: Text.ElideRight
        color: appWindow.uiver === 2 ? appWindow.theme_v2.danger : appWindow.theme.errorMessage
        text: qsTr("Not enough disk space") + App.loc.emptyString
    }
}
