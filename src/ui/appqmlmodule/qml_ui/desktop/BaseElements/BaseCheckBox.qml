import QtQuick
import QtQuick.Controls
import "V2"

// A check box with the palette's icons; three-state capable and with a "locked" look.
CheckBox {
    id: root
    property bool locked: false
    property int fontSize: 14
    readonly property bool v2: appWindow.uiver === 2

    spacing: 8 * appWindow.zoom
    padding: 0
    opacity: enabled ? 1 : (v2 ? appWindow.theme_v2.opacityDisabled : 0.5)

    indicator: Rectangle {
        implicitWidth: 14 * appWindow.zoom
        implicitHeight: implicitWidth
        x: root.mirrored ? root.width - width : 0
        anchors.verticalCenter: parent.verticalCenter
        radius: root.v2 ? 2 * appWindow.zoom : 0
        color: root.v2 ? (root.checkState !== Qt.Unchecked ? appWindow.theme_v2.primary : "transparent")
                       : appWindow.theme.background
        border.width: 1 * appWindow.zoom
        border.color: root.v2 ? (root.checkState !== Qt.Unchecked ? appWindow.theme_v2.primary : appWindow.theme_v2.editTextBorderColor)
                              : (root.locked ? appWindow.theme.inactiveControl
                                             : root.activeFocus ? appWindow.theme.selectedBorder : appWindow.theme.settingsControlBorder)
        Image {
            anchors.centerIn: parent
            width: parent.width - 2 * appWindow.zoom
            height: width
            sourceSize: Qt.size(width, height)
            visible: root.checkState === Qt.Checked
            source: root.v2 ? Qt.resolvedUrl("../../images/checkmark_v2.png") : appWindow.theme.checkmark
        }
        Rectangle {
            anchors.centerIn: parent
            width: parent.width / 2
            height: width
            visible: root.checkState === Qt.PartiallyChecked
            color: root.v2 ? appWindow.theme_v2.bgColor : (root.locked ? appWindow.theme.inactiveSelectedBorder : appWindow.theme.primary)
        }
    }

    contentItem: BaseLabel {
        text: root.text
        leftPadding: root.mirrored ? 0 : root.indicator.width + root.spacing
        rightPadding: root.mirrored ? root.indicator.width + root.spacing : 0
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        fontSize: root.v2 ? appWindow.theme_v2.fontSize : root.fontSize
        opacity: 1
    }
}
