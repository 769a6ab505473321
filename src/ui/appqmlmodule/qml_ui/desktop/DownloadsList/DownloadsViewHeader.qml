import QtQuick
import QtQuick.Controls
import org.veltrane.vlt 1.0
import "../BaseElements"
import "../Tools"

// The classic list's header: check-all box, sortable columns, the menu that
// hides columns.
Rectangle {
    id: root

    property var model: null
    property var sortTools: null
    // The view gives its own; a header made alone keeps these.
    property DownloadsColumns columns: ownColumns
    property DownloadsColumnsWidths widths: ownWidths
    DownloadsColumns { id: ownColumns }
    DownloadsColumnsWidths { id: ownWidths }
    property bool userDefinedOrder: false
    readonly property string emptyString: App.loc.emptyString
    readonly property real checkBoxWidth: (appWindow.compactView ? 45 : 80) * appWindow.zoom

    height: (appWindow.compactView ? 24 : 30) * appWindow.zoom
    color: appWindow.theme.background

    Row {
        anchors.fill: parent

        Item {
            width: root.checkBoxWidth
            height: parent.height
            BaseCheckBox {
                id: checkAll
                objectName: "downloadsListCheckAll"
                anchors.centerIn: parent
                tristate: true
                checkState: root.model ? root.model.allCheckState : Qt.Unchecked
                nextCheckState: function() { return checkState; }
                onClicked: {
                    if (root.model)
                        root.model.checkAll(root.model.allCheckState !== Qt.Checked);
                }
            }
        }
        DownloadsViewHeaderCell {
            width: root.widths.titleWidth + root.nameExtraWidth
            height: parent.height
            text: qsTr("Name") + root.emptyString
            sortable: true
            sorted: root.sortTools && root.sortTools.sortBy === root.sortTools.sortByTitle
            ascending: root.sortTools ? root.sortTools.sortAscendingOrder : false
            onClicked: if (root.sortTools) root.sortTools.sortByClick(root.sortTools.sortByTitle)
        }
        DownloadsViewHeaderCell {
            visible: root.columns.statusVisible
            width: root.widths.statusWidth
            height: parent.height
            text: qsTr("Status") + root.emptyString
            sortable: true
            sorted: root.sortTools && root.sortTools.sortBy === root.sortTools.sortByStatus
            ascending: root.sortTools ? root.sortTools.sortAscendingOrder : false
            onClicked: if (root.sortTools) root.sortTools.sortByClick(root.sortTools.sortByStatus)
        }
        DownloadsViewHeaderCell {
            visible: root.columns.speedVisible
            width: root.widths.speedWidth
            height: parent.height
            text: qsTr("Speed") + root.emptyString
        }
        DownloadsViewHeaderCell {
            visible: root.columns.sizeVisible
            width: root.widths.sizeWidth
            height: parent.height
            text: qsTr("Size") + root.emptyString
            sortable: true
            sorted: root.sortTools && root.sortTools.sortBy === root.sortTools.sortBySize
            ascending: root.sortTools ? root.sortTools.sortAscendingOrder : false
            onClicked: if (root.sortTools) root.sortTools.sortByClick(root.sortTools.sortBySize)
        }
        DownloadsViewHeaderCell {
            visible: root.columns.addedVisible
            width: root.widths.addedWidth
            height: parent.height
            text: qsTr("Added") + root.emptyString
            sortable: true
            sorted: root.sortTools && root.sortTools.sortBy === root.sortTools.sortByCreationTime
            ascending: root.sortTools ? root.sortTools.sortAscendingOrder : false
            onClicked: if (root.sortTools) root.sortTools.sortByClick(root.sortTools.sortByCreationTime)
        }
        DownloadsViewHeaderCell {
            visible: root.userDefinedOrder
            width: 30 * appWindow.zoom
            height: parent.height
            text: "\u2195"
            sorted: root.sortTools && root.sortTools.sortBy === root.sortTools.sortByOrder
        }
    }

    // The name column takes what the others leave.
    property real nameExtraWidth: Math.max(0, width - checkBoxWidth - widths.titleWidth
            - (columns.statusVisible ? widths.statusWidth : 0) - (columns.speedVisible ? widths.speedWidth : 0)
            - (columns.sizeVisible ? widths.sizeWidth : 0) - (columns.addedVisible ? widths.addedWidth : 0)
            - (userDefinedOrder ? 30 * appWindow.zoom : 0))

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: appWindow.theme.border
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onClicked: function(mouse) { columnsMenu.popup(); }
    }

    BaseContextMenu {
        id: columnsMenu
        BaseContextMenuItem {
            text: qsTr("Status") + root.emptyString
            checkable: true
            checked: root.columns.statusVisible
            onTriggered: root.columns.setVisible("status", checked)
        }
        BaseContextMenuItem {
            text: qsTr("Speed") + root.emptyString
            checkable: true
            checked: root.columns.speedVisible
            onTriggered: root.columns.setVisible("speed", checked)
        }
        BaseContextMenuItem {
            text: qsTr("Size") + root.emptyString
            checkable: true
            checked: root.columns.sizeVisible
            onTriggered: root.columns.setVisible("size", checked)
        }
        BaseContextMenuItem {
            text: qsTr("Added") + root.emptyString
            checkable: true
            checked: root.columns.addedVisible
            onTriggered: root.columns.setVisible("added", checked)
        }
    }
}
