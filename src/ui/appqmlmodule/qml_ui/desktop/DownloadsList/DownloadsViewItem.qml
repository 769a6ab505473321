import QtQuick
import QtQuick.Controls
import org.veltrane.vlt 1.0
import "../BaseElements"
import "../Tools"

// One row of the classic list. Everything it shows comes from its own
// download; the column widths come from the view.
Item {
    id: root

    property var view: null
    property double downloadId: -1
    property int rowIndex: -1
    property bool rowChecked: false
    property int rowPriority: 10
    property bool isCurrent: false
    property bool isLast: false
    readonly property string objectKind: "downloadsListRow"

    readonly property var columns: view ? view.columns : null
    readonly property var widths: view ? view.widths : null
    readonly property var theme: appWindow.theme
    readonly property real zoom: appWindow.zoom
    readonly property real fontZoom: appWindow.fontZoom
    readonly property bool compact: appWindow.compactView
    readonly property string emptyString: App.loc.emptyString

    objectName: "downloadsListRow_" + downloadId
    height: view ? view.rowHeight + (isLast ? 1 : 0) : 0
    z: isCurrent ? 1 : 0

    DownloadsItemTools {
        id: rowTools
        itemId: root.downloadId
    }
    readonly property alias itemTools: rowTools

    // A row made without its view (outside a list) stays empty.
    Loader {
        anchors.fill: parent
        active: root.view !== null
        sourceComponent: Component {
            Item {
                Rectangle {
                    anchors.fill: parent
                    color: root.rowChecked ? root.theme.selectedBackground
                            : root.view.viewTools.parentDownloadIdFilter >= 0 ? root.theme.batchDownloadBackground : "transparent"
                }
                Rectangle {
                    visible: root.rowPriority !== 10
                    width: 4 * root.zoom
                    height: parent.height
                    color: root.rowPriority > 10 ? root.theme.highMode : root.theme.lowMode
                }
                Rectangle {
                    visible: root.rowIndex > 0
                    width: parent.width
                    height: 1
                    color: root.theme.downloadItemsBorder
                }
                Rectangle {
                    visible: root.isLast
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: root.theme.downloadItemsBorder
                }

                // Press, drag-select, click and double click; the cells' own controls lie above.
                MouseArea {
                    id: rowMouse
                    anchors.fill: parent
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    property real pressX: 0
                    property real pressY: 0
                    property bool dragSelecting: false
                    property bool pressApplied: false
                    onPressed: function(mouse) {
                        root.view.pageFocusRequested();
                        pressX = mouse.x;
                        pressY = mouse.y;
                        dragSelecting = false;
                        if (mouse.button === Qt.LeftButton)
                            root.view.listView.interactive = false;
                    }
                    onPositionChanged: function(mouse) {
                        if (!(mouse.buttons & Qt.LeftButton))
                            return;
                        if (!dragSelecting && Math.abs(mouse.y - pressY) + Math.abs(mouse.x - pressX) > root.zoom)
                            dragSelecting = true;
                        if (dragSelecting)
                            root.view.dragSelectTo(root.rowIndex, mapToItem(root.view.listView.contentItem, 10 * root.zoom, mouse.y).y);
                    }
                    onReleased: function(mouse) {
                        root.view.listView.interactive = true;
                        if (mouse.button === Qt.LeftButton && dragSelecting && root.view.rowAt(
                                    mapToItem(root.view.listView.contentItem, 10 * root.zoom, mouse.y).y) !== root.rowIndex)
                            return;
                        var wasCurrent = root.isCurrent;
                        root.view.selectedDownloadsTools.downloadMousePressed(root.downloadId, mouse);
                        if (mouse.button === Qt.LeftButton)
                            root.view.singleClickCandidate(root.downloadId, wasCurrent);
                    }
                    onDoubleClicked: function(mouse) {
                        if (mouse.button === Qt.LeftButton)
                            root.view.downloadDoubleClicked(root.downloadId);
                    }
                    onClicked: function(mouse) {
                        if (mouse.button === Qt.RightButton)
                            root.view.openContextMenu(root, mouse.x, mouse.y);
                    }
                }

                Row {
                    id: cells
                    anchors.fill: parent
                    opacity: rowTools.performingLo ? 0.4 : 1

                    // 1. Check box; pressing and dragging over rows checks the range.
                    Item {
                        width: root.view.viewHeader.checkBoxWidth
                        height: parent.height
                        BaseCheckBox {
                            anchors.centerIn: parent
                            checked: root.rowChecked
                            locked: rowTools.performingLo
                            onClicked: {
                                if (root.view.selectedDownloadsTools && (Qt.application.keyboardModifiers & Qt.ShiftModifier))
                                    root.view.selectedDownloadsTools.downloadMousePressed(root.downloadId,
                                            { modifiers: Qt.ShiftModifier, button: Qt.LeftButton });
                                else if (root.view.downloadsModel)
                                    root.view.downloadsModel.setChecked(root.downloadId, checked);
                            }
                        }
                    }

                    // 2. The row's action.
                    Item {
                        width: 30 * root.zoom
                        height: parent.height
                        readonly property bool actionsAllowed: !root.view.viewTools.showingDownloadsWithMissingFilesOnly
                                && !rowTools.performingLo && (rowTools.finished || !rowTools.stopping)
                        DownloadsRowToolButton {
                            objectName: "downloadActionButton"
                            anchors.centerIn: parent
                            width: 24 * root.zoom
                            height: 24 * root.zoom
                            enabled: parent.actionsAllowed && !(rowTools.buttonType === "showInFolder" && rowTools.rcClientActive)
                            opacity: enabled ? 1 : 0.3
                            onClicked: rowTools.doAction()
                            DownloadsActionIcon {
                                anchors.centerIn: parent
                                width: 14 * root.zoom
                                height: 14 * root.zoom
                                buttonType: rowTools.buttonType
                            }
                        }
                    }

                    // 3. Icon, also the handle that drags the files out.
                    Item {
                        visible: !root.compact
                        width: 28 * root.zoom
                        height: parent.height
                        // The preview image, else a page, or two stacked pages for a
                        // download with children.
                        DownloadsItemPreview {
                            id: preview
                            anchors.centerIn: parent
                            width: 24 * root.zoom
                            height: 24 * root.zoom
                            downloadId: root.downloadId
                        }
                        Rectangle {
                            visible: !preview.shown
                            x: (parent.width - width) / 2 - (rowTools.hasChildDownloads ? 2 * root.zoom : 0)
                            y: (parent.height - height) / 2 + (rowTools.hasChildDownloads ? 2 * root.zoom : 0)
                            width: 12 * root.zoom
                            height: 15 * root.zoom
                            radius: 1 * root.zoom
                            color: root.theme.background
                            border.width: Math.max(1, root.zoom)
                            border.color: root.theme.placeholder
                        }
                        Loader {
                            active: rowTools.hasChildDownloads && !preview.shown
                            x: (parent.width - 12 * root.zoom) / 2 + root.zoom
                            y: (parent.height - 15 * root.zoom) / 2 - root.zoom
                            sourceComponent: pageComponent
                        }
                        Component {
                            id: pageComponent
                            Rectangle {
                                width: 12 * root.zoom
                                height: 15 * root.zoom
                                radius: 1 * root.zoom
                                color: root.theme.background
                                border.width: Math.max(1, root.zoom)
                                border.color: root.theme.placeholder
                            }
                        }
                        DownloadsDragSource {
                            anchors.fill: parent
                            view: root.view
                            downloadId: root.downloadId
                            rowChecked: root.rowChecked
                            imageSource: titleCell
                        }
                    }

                    // 4. Title, elided in the middle, and tag squares.
                    Item {
                        id: titleCell
                        width: root.widths.titleWidth + root.view.viewHeader.nameExtraWidth
                               - (root.compact ? 0 : 28 * root.zoom) - 30 * root.zoom
                        height: parent.height
                        // The text runs on over the status and speed cells while they
                        // are empty; the cells keep their places under their headers.
                        readonly property real textRoom: width
                               + (statusCell.empty && root.columns.statusVisible ? root.widths.statusWidth : 0)
                               + (speedCell.empty && root.columns.speedVisible ? root.widths.speedWidth : 0)
                        MyFontMetrics {
                            id: titleMetrics
                            font: titleText.font
                        }
                        Text {
                            id: titleText
                            anchors.verticalCenter: parent.verticalCenter
                            width: titleCell.textRoom - tagsRow.width - 8 * root.zoom
                            text: titleMetrics.myElidedText(rowTools.titleSingleLine, width)
                            textFormat: Text.PlainText
                            font.pixelSize: (root.compact ? 13 : 14) * root.fontZoom
                            color: root.theme.foreground
                            ToolTip.visible: titleHover.hovered && text !== rowTools.titleSingleLine
                            ToolTip.text: rowTools.titleSingleLine
                            HoverHandler { id: titleHover }
                        }
                        // Most rows have no tags: the squares are made only for those that do.
                        Loader {
                            id: tagsRow
                            active: rowTools.topTags.length > 0 || rowTools.moreTags
                            anchors.left: titleText.left
                            anchors.leftMargin: Math.min(titleText.width, titleText.contentWidth) + 4 * root.zoom
                            anchors.verticalCenter: parent.verticalCenter
                            width: active && item ? item.implicitWidth : 0
                            sourceComponent: Component {
                                Row {
                                    spacing: 2 * root.zoom
                                    Repeater {
                                        model: rowTools.topTags
                                        Rectangle {
                                            width: 8 * root.zoom
                                            height: 8 * root.zoom
                                            color: modelData.color
                                            ToolTip.visible: tagHover.hovered
                                            ToolTip.text: modelData.name
                                            HoverHandler { id: tagHover }
                                        }
                                    }
                                    Text {
                                        visible: rowTools.moreTags
                                        text: "\u25BE"
                                        textFormat: Text.PlainText
                                        color: root.theme.placeholder
                                        font.pixelSize: 8 * root.fontZoom
                                    }
                                }
                            }
                        }
                    }

                    // 5. Status.
                    DownloadsViewItemStatus {
                        id: statusCell
                        visible: root.columns.statusVisible
                        width: root.widths.statusWidth
                        height: parent.height
                        tools: rowTools
                        view: root.view
                    }

                    // 6. Speed, or the priority arrows while hovered, or the abort button.
                    DownloadsViewItemSpeed {
                        id: speedCell
                        visible: root.columns.speedVisible
                        width: root.widths.speedWidth
                        height: parent.height
                        tools: rowTools
                        widths: root.widths
                    }

                    // 7. Size.
                    Item {
                        visible: root.columns.sizeVisible
                        width: root.widths.sizeWidth
                        height: parent.height
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            x: 6 * root.zoom
                            width: parent.width - 8 * root.zoom
                            elide: Text.ElideRight
                            text: App.bytesProgressAsText(rowTools.selectedBytesDownloaded, rowTools.selectedSize, false)
                            textFormat: Text.PlainText
                            font.pixelSize: (root.compact ? 12 : 13) * root.fontZoom
                            color: root.theme.foreground
                        }
                    }

                    // 8. Added.
                    Item {
                        visible: root.columns.addedVisible
                        width: root.widths.addedWidth
                        height: parent.height
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            x: 6 * root.zoom
                            width: parent.width - 8 * root.zoom
                            elide: Text.ElideRight
                            text: rowTools.item ? App.loc.dateOrTimeToString(rowTools.item.added, false) : ""
                            textFormat: Text.PlainText
                            font.pixelSize: (root.compact ? 12 : 13) * root.fontZoom
                            color: root.theme.foreground
                            ToolTip.visible: addedHover.hovered && text !== ""
                            ToolTip.text: rowTools.item ? App.loc.dateTimeToString(rowTools.item.added, true) : ""
                            HoverHandler { id: addedHover }
                        }
                    }
                }

                Rectangle {
                    visible: root.isCurrent
                    anchors.fill: parent
                    color: "transparent"
                    border.width: 1
                    border.color: root.view.windowActive ? root.theme.selectedBorder : root.theme.inactiveSelectedBorder
                }
            }
        }
    }
}
