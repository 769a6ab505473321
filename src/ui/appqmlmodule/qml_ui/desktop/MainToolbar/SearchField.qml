import QtQuick
import QtQuick.Controls
import org.veltrane.vlt
import "../BaseElements"

// The search of the classic toolbar: a magnifier that opens a field, which
// folds away again when it loses the focus while empty.
Item {
    id: root
    readonly property bool opened: field.activeFocus || field.text.length > 0 || forcedOpen
    property bool forcedOpen: false
    readonly property real openWidth: (appWindow.width < 695 * appWindow.zoom ? 150 : 300) * appWindow.zoom
    readonly property alias hasFocus: field.activeFocus

    implicitHeight: 50 * appWindow.zoom
    implicitWidth: searchBtn.width + fieldBox.width

    function open() {
        forcedOpen = true;
        field.forceActiveFocus();
    }

    function dropFocus() {
        forcedOpen = false;
        appWindow.contentItem.forceActiveFocus();
    }

    BulkAddTest { id: bulkAddTest }

    TitleFilterTools {
        id: filterTools
        text: field.text
        onFilterChangedElsewhere: value => field.text = value
    }

    Rectangle {
        id: fieldBox
        anchors.verticalCenter: parent.verticalCenter
        anchors.right: searchBtn.left
        height: 30 * appWindow.zoom
        width: root.opened ? root.openWidth : 0
        visible: width > 0
        clip: true
        radius: 3 * appWindow.zoom
        color: appWindow.theme.background
        border.color: field.activeFocus ? appWindow.theme.primary : appWindow.theme.border
        Behavior on width { NumberAnimation { duration: 300 } }

        TextField {
            id: field
            objectName: "searchField"
            anchors.fill: parent
            anchors.rightMargin: clearMark.visible ? clearMark.width + 6 * appWindow.zoom : 0
            background: Item {}
            selectByMouse: true
            font.pixelSize: 14 * appWindow.fontZoom
            color: appWindow.theme.foreground
            placeholderText: qsTr("Search") + App.loc.emptyString
            placeholderTextColor: appWindow.theme.placeholder
            onActiveFocusChanged: if (!activeFocus) root.forcedOpen = false
            onAccepted: if (bulkAddTest.runIfCommand(text)) text = ""
            Keys.onEscapePressed: {
                text = "";
                root.dropFocus();
            }
        }

        BaseLabel {
            id: clearMark
            visible: field.text.length > 0
            anchors.right: parent.right
            anchors.rightMargin: 6 * appWindow.zoom
            anchors.verticalCenter: parent.verticalCenter
            text: "\u2715"
            MouseArea {
                anchors.fill: parent
                anchors.margins: -4 * appWindow.zoom
                cursorShape: Qt.PointingHandCursor
                onClicked: field.text = ""
            }
        }
    }

    ToolBarButton {
        id: searchBtn
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 50 * appWindow.zoom
        height: width
        source: appWindow.theme.mainTbImg.search
        tooltipText: qsTr("Search") + App.loc.emptyString
        onClicked: root.open()
    }

    Shortcut {
        sequence: StandardKey.Find
        enabled: !appWindow.modalDialogOpened
        onActivated: root.open()
    }
}
