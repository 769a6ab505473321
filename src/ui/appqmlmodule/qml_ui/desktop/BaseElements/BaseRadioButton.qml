import QtQuick
import QtQuick.Controls

// A radio button with the palette's colours.
RadioButton {
    id: root
    readonly property bool v2: appWindow.uiver === 2
    spacing: 8 * appWindow.zoom
    padding: 0
    opacity: enabled ? 1 : (v2 ? appWindow.theme_v2.opacityDisabled : 0.5)

    indicator: Rectangle {
        implicitWidth: 14 * appWindow.zoom
        implicitHeight: implicitWidth
        radius: width / 2
        x: root.mirrored ? root.width - width : 0
        anchors.verticalCenter: parent.verticalCenter
        color: root.v2 ? "transparent" : appWindow.theme.background
        border.width: 1 * appWindow.zoom
        border.color: root.v2 ? (root.checked ? appWindow.theme_v2.primary : appWindow.theme_v2.editTextBorderColor)
                              : (root.activeFocus ? appWindow.theme.selectedBorder : appWindow.theme.settingsControlBorder)
        Rectangle {
            anchors.centerIn: parent
            width: parent.width / 2
            height: width
            radius: width / 2
            visible: root.checked
            color: root.v2 ? appWindow.theme_v2.primary : appWindow.theme.primary
        }
    }

    contentItem: BaseLabel {
        text: root.text
        leftPadding: root.mirrored ? 0 : root.indicator.width + root.spacing
        rightPadding: root.mirrored ? root.indicator.width + root.spacing : 0
        verticalAlignment: Text.AlignVCenter
        opacity: 1
    }
}
