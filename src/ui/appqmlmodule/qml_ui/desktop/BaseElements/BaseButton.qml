import QtQuick
import QtQuick.Controls
import "V2"

// A push button of the current interface version: the classic button, or the flat one of version 2.
Item {
    id: root
    property string text
    property bool blueBtn: false
    property bool dangerBtn: false
    property bool smallBtn: false
    property real radius: 0
    property alias button: loader.item
    signal clicked()

    implicitWidth: loader.item ? loader.item.implicitWidth : 0
    implicitHeight: loader.item ? loader.item.implicitHeight : 0
    activeFocusOnTab: true
    Keys.onReturnPressed: if (enabled) root.clicked()
    Keys.onSpacePressed: if (enabled) root.clicked()

    Loader {
        id: loader
        anchors.fill: parent
        sourceComponent: appWindow.uiver === 2 ? flat : classic
    }

    Component {
        id: classic
        CustomButton {
            text: root.text
            blueBtn: root.blueBtn
            dangerBtn: root.dangerBtn
            smallBtn: root.smallBtn
            radius: root.radius
            enabled: root.enabled
            focusPolicy: Qt.NoFocus
            onClicked: root.clicked()
        }
    }

    Component {
        id: flat
        ToolbarFlatButton_V2 {
            title: root.text
            buttonType: root.blueBtn ? ToolbarFlatButton_V2.PrimaryButton : ToolbarFlatButton_V2.SecondaryButton
            danger: root.dangerBtn
            radius: root.radius > 0 ? root.radius : 4 * appWindow.zoom
            enabled: root.enabled
            onClicked: root.clicked()
        }
    }
}
