import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// The colour of a tag: one of the palette's colours or one typed as #RRGGBB.
BaseDialog {
    id: root
    objectName: "TagColorDialog"
    property var colors: []
    property string color
    readonly property bool validColor: /^#[0-9a-fA-F]{6}$/.test(colorField.text.trim())
    signal colorPicked(string color)

    title: qsTr("Tag color") + App.loc.emptyString

    function openFor(current) {
        color = String(current)
        colorField.text = color
        open()
    }

    function pick() {
        if (!validColor)
            return
        close()
        colorPicked(colorField.text.trim().toUpperCase())
    }

    onCloseClick: close()
    onReturnPressed: pick()

    GridLayout {
        columns: 8
        columnSpacing: 6 * appWindow.zoom
        rowSpacing: 6 * appWindow.zoom
        Repeater {
            model: root.colors
            Rectangle {
                required property string modelData
                required property int index
                objectName: "tagColor" + index
                width: 26 * appWindow.zoom
                height: width
                radius: 4 * appWindow.zoom
                color: modelData
                border.width: (colorField.text.toUpperCase() === modelData.toUpperCase() ? 3 : 1) * appWindow.zoom
                border.color: appWindow.uiver === 2 ? appWindow.theme_v2.textColor : appWindow.theme.foreground
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: colorField.text = parent.modelData
                    onDoubleClicked: root.pick()
                }
            }
        }
    }

    RowLayout {
        spacing: 8 * appWindow.zoom
        Rectangle {
            width: 26 * appWindow.zoom
            height: width
            radius: 4 * appWindow.zoom
            color: root.validColor ? colorField.text.trim() : "transparent"
            border.width: 1 * appWindow.zoom
            border.color: appWindow.uiver === 2 ? appWindow.theme_v2.editTextBorderColor : appWindow.theme.settingsControlBorder
        }
        BaseTextField {
            id: colorField
            objectName: "colorField"
            Layout.preferredWidth: 120 * appWindow.zoom
            maximumLength: 7
            onAccepted: root.pick()
        }
    }

    RowLayout {
        Layout.alignment: Qt.AlignRight
        spacing: 8 * appWindow.zoom
        BaseButton {
            objectName: "okButton"
            blueBtn: true
            enabled: root.validColor
            text: qsTr("OK") + App.loc.emptyString
            onClicked: root.pick()
        }
        BaseButton {
            objectName: "cancelButton"
            text: qsTr("Cancel") + App.loc.emptyString
            onClicked: root.close()
        }
    }
}
