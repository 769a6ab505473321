import QtQuick
import QtQuick.Layouts
import "../BaseElements"

// A titled group of the preferences page. `invalid` is true while one of its
// inputs holds something the page will not store.
ColumnLayout {
    id: root
    property string title
    property bool invalid: false
    default property alias content: body.data
    readonly property bool v2: appWindow.uiver === 2

    Layout.fillWidth: true
    spacing: 8 * appWindow.zoom

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: header.implicitHeight + 8 * appWindow.zoom
        color: root.v2 ? appWindow.theme_v2.bg200 : "transparent"
        radius: root.v2 ? 4 * appWindow.zoom : 0

        // Version 1 draws the header as coloured text over a line.
        Rectangle {
            visible: !root.v2
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1 * appWindow.zoom
            color: appWindow.theme.settingsLine
        }

        BaseLabel {
            id: header
            anchors.verticalCenter: parent.verticalCenter
            x: (root.v2 ? 8 : 0) * appWindow.zoom
            text: root.title
            large: true
            font.weight: Font.DemiBold
            color: root.v2 ? appWindow.theme_v2.textColor : appWindow.theme.settingsGroupHeader
        }
    }

    ColumnLayout {
        id: body
        Layout.fillWidth: true
        Layout.leftMargin: 12 * appWindow.zoom
        spacing: 6 * appWindow.zoom
    }
}
