import QtQuick
import QtQuick.Controls

// The flat button of the new interface: primary or secondary, optional icon, optional capitals.
Button {
    id: root
    enum ButtonType { PrimaryButton, SecondaryButton }

    property int buttonType: ToolbarFlatButton_V2.SecondaryButton
    property string title
    property url iconSource
    property bool capitalized: false
    property bool danger: false
    property real radius: 4 * appWindow.zoom
    property int fontSize: appWindow.theme_v2.fontSize
    readonly property bool primary: buttonType === ToolbarFlatButton_V2.PrimaryButton

    text: title
    leftPadding: 12 * appWindow.zoom
    rightPadding: leftPadding
    topPadding: 5 * appWindow.zoom
    bottomPadding: topPadding
    implicitHeight: Math.max(contentItem.implicitHeight + topPadding + bottomPadding, 30 * appWindow.zoom)

    contentItem: Row {
        spacing: 6 * appWindow.zoom
        SvgImage_V2 {
            visible: root.iconSource.toString().length > 0
            anchors.verticalCenter: parent.verticalCenter
            width: 16 * appWindow.zoom
            height: width
            source: root.iconSource
            imageColor: label.color
        }
        BaseText_V2 {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            text: root.capitalized ? root.title.toUpperCase() : root.title
            fontSize: root.fontSize
            color: appWindow.theme_v2.enabledColor(root.primary ? appWindow.theme_v2.bgColor
                                                                : root.danger ? appWindow.theme_v2.danger
                                                                              : appWindow.theme_v2.textColor, root.enabled)
            opacity: 1
        }
    }

    background: Rectangle {
        radius: root.radius
        color: appWindow.theme_v2.enabledColor(
                   root.primary ? (root.danger ? appWindow.theme_v2.danger : appWindow.theme_v2.primary)
                                : (root.hovered ? appWindow.theme_v2.bg400 : appWindow.theme_v2.bg300), root.enabled)
        border.width: root.activeFocus ? 1 * appWindow.zoom : 0
        border.color: appWindow.theme_v2.textColor
        opacity: root.pressed ? 0.8 : 1
    }
}
