import QtQuick
import QtQuick.Controls

// A combo box with the palette's arrow and popup; shown texts are plain.
ComboBox {
    id: root
    readonly property bool v2: appWindow.uiver === 2
    property int fontSize: v2 ? appWindow.theme_v2.fontSize : 14
    property int popupWidth: width

    implicitHeight: 30 * appWindow.zoom
    font.pixelSize: fontSize * appWindow.fontZoom
    opacity: enabled ? 1 : (v2 ? appWindow.theme_v2.opacityDisabled : 0.5)

    delegate: ItemDelegate {
        width: root.popupWidth
        // Drawn by the label below; the text names the entry to screen readers.
        text: root.textRole ? (Array.isArray(root.model) ? modelData[root.textRole] : model[root.textRole]) : modelData
        highlighted: root.highlightedIndex === index
        contentItem: BaseLabel {
            text: root.textRole ? (Array.isArray(root.model) ? modelData[root.textRole] : model[root.textRole]) : modelData
            elide: Text.ElideRight
            fontSize: root.fontSize
        }
        background: Rectangle {
            color: highlighted ? (root.v2 ? appWindow.theme_v2.hightlightBgColor : appWindow.theme.menuHighlight)
                               : "transparent"
        }
    }

    indicator: Image {
        x: root.mirrored ? 8 * appWindow.zoom : root.width - width - 8 * appWindow.zoom
        anchors.verticalCenter: parent.verticalCenter
        width: 8 * appWindow.zoom
        height: 6 * appWindow.zoom
        sourceSize: Qt.size(width, height)
        source: root.popup.visible ? appWindow.theme.arrowUpListImg : appWindow.theme.arrowDownListImg
    }

    contentItem: BaseLabel {
        leftPadding: 8 * appWindow.zoom
        rightPadding: root.indicator.width + 16 * appWindow.zoom
        text: root.displayText
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        fontSize: root.fontSize
        opacity: 1
    }

    background: Rectangle {
        color: root.v2 ? appWindow.theme_v2.bgColor : appWindow.theme.background
        radius: root.v2 ? 4 * appWindow.zoom : 0
        border.width: 1 * appWindow.zoom
        border.color: root.v2 ? appWindow.theme_v2.editTextBorderColor
                              : (root.activeFocus ? appWindow.theme.selectedBorder : appWindow.theme.settingsControlBorder)
    }

    popup: Popup {
        y: root.height
        width: root.popupWidth
        padding: 1
        implicitHeight: Math.min(contentItem.implicitHeight + 2, 300 * appWindow.zoom)
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: root.popup.visible ? root.delegateModel : null
            currentIndex: root.highlightedIndex
            ScrollIndicator.vertical: ScrollIndicator {}
        }
        background: Rectangle {
            color: root.v2 ? appWindow.theme_v2.popupBgColor : appWindow.theme.background
            border.color: root.v2 ? appWindow.theme_v2.outlineBorderColor : appWindow.theme.border
            radius: root.v2 ? 4 * appWindow.zoom : 0
        }
    }
}
