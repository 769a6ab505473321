import QtQuick

// A label that shows its whole text in a tooltip while hovered.
BaseLabel {
    id: root
    property bool showTooltip: true
    property string toolTipText: text

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
    }

    BaseToolTip {
        text: root.toolTipText
        visible: root.showTooltip && area.containsMouse && text.length > 0
    }
}
