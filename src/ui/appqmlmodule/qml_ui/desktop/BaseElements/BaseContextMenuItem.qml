import QtQuick
import QtQuick.Controls

// A menu item; optional marks: an external link, an offer, up/down arrows, three dots.
MenuItem {
    id: root
    readonly property bool v2: appWindow.uiver === 2
    property bool externalLink: false
    property bool offerIndicator: false
    property bool arrow_up: false
    property bool arrow_down: false
    property bool threeDotsBtn: false
    property bool insideMainMenu: false
    property int fontSize: v2 ? appWindow.theme_v2.fontSize : 14

    leftPadding: (v2 ? 8 : 20) * appWindow.zoom
    rightPadding: leftPadding
    topPadding: (v2 ? 4 : 5) * appWindow.zoom
    bottomPadding: topPadding
    height: visible ? implicitHeight : 0
    opacity: enabled ? 1 : (v2 ? appWindow.theme_v2.opacityDisabled : 0.5)

    contentItem: Row {
        spacing: 6 * appWindow.zoom
        BaseLabel {
            text: root.text
            fontSize: root.fontSize
            opacity: 1
        }
        BaseLabel {
            visible: root.externalLink || root.arrow_up || root.arrow_down || root.threeDotsBtn
            text: root.externalLink ? "\u2197" : root.arrow_up ? "\u25b4" : root.arrow_down ? "\u25be" : "\u2026"
            fontSize: root.fontSize
            opacity: 1
        }
        Rectangle {
            visible: root.offerIndicator
            anchors.verticalCenter: parent.verticalCenter
            width: 6 * appWindow.zoom
            height: width
            radius: width / 2
            color: root.v2 ? appWindow.theme_v2.secondary : appWindow.theme.successMessage
        }
    }

    indicator: null
    arrow: null

    background: Rectangle {
        radius: root.v2 ? 2 * appWindow.zoom : 0
        color: !root.highlighted ? "transparent"
             : root.v2 ? appWindow.theme_v2.hightlightBgColor : appWindow.theme.menuHighlight
    }
}
