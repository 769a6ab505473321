import QtQuick
import "../BaseElements"

// The status bar's text, elided in the middle; a click toggles the bottom panel.
Item {
    id: root
    property var tools: null
    property color errorColor
    property color textColor
    property string fontFamily: Qt.application.font.family
    property int fontSize: 13
    readonly property string fullText: tools ? tools.text : ""

    implicitHeight: label.implicitHeight

    Text {
        id: label
        objectName: "statusText"
        width: parent.width
        anchors.verticalCenter: parent.verticalCenter
        text: root.fullText
        textFormat: Text.PlainText
        elide: Text.ElideMiddle
        font.family: root.fontFamily
        font.pixelSize: root.fontSize * appWindow.fontZoom
        color: root.tools && root.tools.prevented ? root.errorColor : root.textColor
    }

    MouseArea {
        id: area
        anchors.fill: label
        hoverEnabled: true
        onClicked: if (root.tools && !root.tools.prevented) root.tools.toggleBottomPanel()
    }

    BaseToolTip {
        text: root.fullText
        visible: area.containsMouse && label.truncated
    }
}
