import QtQuick
import QtQuick.Controls
import org.veltrane.vlt 1.0
import ".."
import "../../Tools"

// Version 2's header: "#", "Name", "Size", "Status", "Download", "Upload",
// "Added", and a level-up line while a parent's children are shown.
Item {
    id: root

    property var sortTools: null
    property var viewTools: null
    property var selectedDownloadsTools: null
    readonly property var theme: appWindow.theme_v2
    readonly property real zoom: appWindow.zoom
    readonly property real fontZoom: appWindow.fontZoom
    readonly property string emptyString: App.loc.emptyString
    readonly property bool showingChildren: viewTools ? viewTools.parentDownloadIdFilter >= 0 : false
    readonly property real indent: showingChildren ? 32 * zoom : 0
    readonly property real sideMargin: 16 * zoom

    // Cell widths the rows follow.
    readonly property real numberWidth: 48 * zoom
    readonly property real sizeWidth: 90 * fontZoom
    readonly property real statusWidth: 170 * fontZoom
    readonly property real speedWidth: 80 * fontZoom
    readonly property real addedWidth: Math.max(80 * fontZoom, metrics.advanceWidth(longestDate) + 4 * zoom,
            metrics.advanceWidth(qsTr("Remaining") + emptyString + " 23h 59m"),
            metrics.advanceWidth(qsTr("Stopped") + emptyString))
    readonly property string longestDate: App.loc.dateTimeToString_v2_maxString(false, false)
    readonly property real nameWidth: Math.max(60 * zoom, width - 2 * sideMargin - indent - numberWidth - 8 * zoom
            - sizeWidth - statusWidth - 2 * speedWidth - addedWidth - 5 * 16 * zoom)

    FontMetrics {
        id: metrics
        font.pixelSize: 13 * root.fontZoom
        font.weight: 500
    }

    height: headerRow.height + (showingChildren ? parentLine.height : 0)

    Row {
        id: headerRow
        x: root.sideMargin + root.indent
        height: 32 * root.zoom
        spacing: 16 * root.zoom

        Row {
            spacing: 8 * root.zoom
            height: parent.height
            HeaderText { width: root.numberWidth; text: "#" }
            HeaderText {
                width: root.nameWidth
                text: qsTr("Name") + root.emptyString
                sortBy: root.sortTools ? root.sortTools.sortByTitle : -1
            }
        }
        HeaderText {
            width: root.sizeWidth
            text: qsTr("Size") + root.emptyString
            sortBy: root.sortTools ? root.sortTools.sortBySize : -1
        }
        HeaderText {
            width: root.statusWidth
            text: qsTr("Status") + root.emptyString
            sortBy: root.sortTools ? root.sortTools.sortByStatus : -1
        }
        HeaderText { width: root.speedWidth; text: qsTr("Download") + root.emptyString }
        HeaderText { width: root.speedWidth; text: qsTr("Upload") + root.emptyString }
        HeaderText {
            width: root.addedWidth
            text: qsTr("Added") + root.emptyString
            sortBy: root.sortTools ? root.sortTools.sortByCreationTime : -1
        }
    }

    // The shown parent: level up, its icon and its title.
    Row {
        id: parentLine
        visible: root.showingChildren
        anchors.top: headerRow.bottom
        x: root.sideMargin
        height: 28 * root.zoom
        spacing: 8 * root.zoom
        ToolButton {
            objectName: "downloadsLevelUpButton"
            height: parent.height
            text: "\u2191"
            onClicked: {
                var parentId = root.viewTools.parentDownloadIdFilter;
                root.viewTools.resetParentDownloadIdFilter();
                root.selectedDownloadsTools.currentDownloadId = parentId;
            }
        }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 14 * root.zoom
            height: 12 * root.zoom
            radius: 2 * root.zoom
            color: root.theme.primary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: root.width - 100 * root.zoom
            text: root.viewTools ? root.viewTools.parentTitle(2) : ""
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            font.pixelSize: 13 * root.fontZoom
            color: root.theme.textColor
        }
    }

    component HeaderText: Item {
        id: cell
        property alias text: label.text
        property int sortBy: -1
        readonly property bool sorted: sortBy !== -1 && root.sortTools && root.sortTools.sortBy === sortBy
        height: parent.height
        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, parent.width - 14 * root.zoom)
            elide: Text.ElideRight
            textFormat: Text.PlainText
            font.pixelSize: 12 * root.fontZoom
            font.weight: 500
            color: root.theme.bg700
        }
        Text {
            visible: cell.sorted
            anchors.left: label.right
            anchors.leftMargin: 3 * root.zoom
            anchors.verticalCenter: parent.verticalCenter
            text: root.sortTools && root.sortTools.sortAscendingOrder ? "\u25B4" : "\u25BE"
            textFormat: Text.PlainText
            font.pixelSize: 10 * root.fontZoom
            color: root.theme.bg700
        }
        MouseArea {
            anchors.fill: parent
            enabled: cell.sortBy !== -1
            cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: if (root.sortTools) root.sortTools.sortByClick(cell.sortBy)
        }
    }
}
