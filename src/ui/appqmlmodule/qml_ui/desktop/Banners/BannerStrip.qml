import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt
import "../BaseElements"

// One banner of the strip over the list: its text and buttons on a full-width
// bar, the palette's banner colour in the classic interface, the new theme's
// background under a one-unit line in the new one.
Rectangle {
    id: root
    readonly property bool v2: appWindow.uiver === 2
    // Each banner says when it wants the strip; the strip shows the first that does.
    property bool wantsToShow: false
    property string text
    property color classicColor: appWindow.theme.bannerBackground
    property color classicTextColor: appWindow.theme.foreground
    readonly property color textColor: v2 ? appWindow.theme_v2.textColor : classicTextColor
    default property alias buttons: buttonsRow.data

    implicitHeight: Math.max(label.implicitHeight, buttonsRow.implicitHeight) + (v2 ? 12 : 10) * appWindow.zoom
    color: v2 ? appWindow.theme_v2.bgColor : classicColor

    Rectangle {
        visible: root.v2
        anchors.top: parent.top
        width: parent.width
        height: 1 * appWindow.zoom
        color: appWindow.theme_v2.bg400
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: (root.v2 ? appWindow.theme_v2.mainWindowLeftMargin : 10) * appWindow.zoom
        anchors.rightMargin: (root.v2 ? appWindow.theme_v2.mainWindowRightMargin : 10) * appWindow.zoom
        spacing: 10 * appWindow.zoom

        BaseLabel {
            id: label
            objectName: "bannerText"
            Layout.fillWidth: true
            text: root.text
            color: root.textColor
            elide: Text.ElideRight
            wrapMode: Text.NoWrap
        }

        Row {
            id: buttonsRow
            spacing: 8 * appWindow.zoom
        }
    }
}
