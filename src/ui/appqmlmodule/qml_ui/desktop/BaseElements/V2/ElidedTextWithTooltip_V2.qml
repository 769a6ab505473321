import QtQuick

// One line that elides and shows the whole text in a tooltip when cut.
BaseText_V2 {
    id: root
    elide: Text.ElideRight
    maximumLineCount: 1
    property string toolTipText: text

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
    }

    BaseToolTip_V2 {
        text: root.toolTipText
        visible: area.containsMouse && root.truncated
    }
}
