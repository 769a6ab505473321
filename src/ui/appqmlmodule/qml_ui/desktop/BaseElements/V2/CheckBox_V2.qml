import QtQuick
import QtQuick.Controls

// The new interface's check box.
CheckBox {
    id: root
    property int fontSize: appWindow.theme_v2.fontSize
    spacing: 8 * appWindow.zoom
    padding: 0
    opacity: enabled ? 1 : appWindow.theme_v2.opacityDisabled

    indicator: Rectangle {
        implicitWidth: 14 * appWindow.zoom
        implicitHeight: implicitWidth
        x: root.mirrored ? root.width - width : 0
        anchors.verticalCenter: parent.verticalCenter
        radius: 2 * appWindow.zoom
        color: root.checkState !== Qt.Unchecked ? appWindow.theme_v2.primary : "transparent"
        border.width: 1 * appWindow.zoom
        border.color: root.checkState !== Qt.Unchecked ? appWindow.theme_v2.primary : appWindow.theme_v2.editTextBorderColor
        // The mark holds a colour overlay (a shader effect): made only while checked, as lists hold many boxes.
        Loader {
            objectName: "checkMarkPlace"
            anchors.centerIn: parent
            width: parent.width - 2 * appWindow.zoom
            height: width
            active: root.checkState === Qt.Checked
            sourceComponent: SvgImage_V2 {
                source: Qt.resolvedUrl("../../../images/checkmark_v2.png")
                imageColor: appWindow.theme_v2.bgColor
            }
        }
        Rectangle {
            anchors.centerIn: parent
            width: parent.width / 2
            height: 2 * appWindow.zoom
            visible: root.checkState === Qt.PartiallyChecked
            color: appWindow.theme_v2.bgColor
        }
    }

    contentItem: BaseText_V2 {
        text: root.text
        leftPadding: root.mirrored ? 0 : root.indicator.width + root.spacing
        rightPadding: root.mirrored ? root.indicator.width + root.spacing : 0
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        fontSize: root.fontSize
        opacity: 1
    }
}
