import QtQuick
import QtQuick.Controls
import org.veltrane.vlt 1.0
import "../../BaseElements/V2"
import ".."
import "../../Tools"

// One row of version 2's list.
Item {
    id: root

    property var view: null
    property double downloadId: -1
    property int rowIndex: -1
    property bool rowChecked: false
    property bool isCurrent: false

    readonly property var header: view ? view.viewHeader : null
    readonly property var theme: appWindow.theme_v2
    readonly property real zoom: appWindow.zoom
    readonly property real fontZoom: appWindow.fontZoom
    readonly property string emptyString: App.loc.emptyString
    readonly property alias itemTools: tools

    objectName: "downloadsListRow_" + downloadId
    height: view ? 22 * zoom + 16 * zoom : 0
    // Plain Text items are not in the accessibility tree: a screen reader reads the row by its name.
    Accessible.role: Accessible.ListItem
    Accessible.name: tools.titleSingleLine

    DownloadsItemTools2 {
        id: tools
        itemId: root.downloadId
    }

    // A row made without its view (outside a list) stays empty.
    Loader {
        anchors.fill: parent
        active: root.view !== null
        sourceComponent: Component {
            Item {
                // Parts that show on few rows are made only while they show.
                Loader {
                    anchors.fill: parent
                    active: rowHover.hovered || root.isCurrent
                    sourceComponent: Component {
                        Rectangle {
                            gradient: Gradient {
                                orientation: Gradient.Horizontal
                                GradientStop { position: 0.6; color: root.theme.highlightedDownloadGradientStart !== undefined
                                        ? root.theme.highlightedDownloadGradientStart : root.theme.bg300 }
                                GradientStop { position: 1.0; color: root.theme.highlightedDownloadGradientEnd !== undefined
                                        ? root.theme.highlightedDownloadGradientEnd : "transparent" }
                            }
                        }
                    }
                }
                HoverHandler { id: rowHover }

                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    onPressed: root.view.pageFocusRequested()
                    onReleased: function(mouse) {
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
                    id: content
                    x: root.header.sideMargin + root.header.indent
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 16 * root.zoom
                    opacity: tools.performingLo ? appWindow.theme_v2.opacityDisabled : 1

                    Row {
                        spacing: 8 * root.zoom
                        // "#": check box and the row's action, which also drags the files.
                        // Positioners skip items of no height: the cells keep one.
                        Row {
                            width: root.header.numberWidth
                            height: 22 * root.zoom
                            spacing: 2 * root.zoom
                            CheckBox_V2 {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 22 * root.zoom
                                height: 22 * root.zoom
                                checked: root.rowChecked
                                enabled: !tools.performingLo
                                onClicked: root.view.downloadsModel.setChecked(root.downloadId, checked)
                            }
                            DownloadsRowToolButton {
                                objectName: "downloadActionButton"
                                anchors.verticalCenter: parent.verticalCenter
                                width: 22 * root.zoom
                                height: 22 * root.zoom
                                enabled: !tools.performingLo && (tools.finished || !tools.stopping)
                                onClicked: tools.doAction()
                                DownloadsActionIcon {
                                    anchors.centerIn: parent
                                    width: 12 * root.zoom
                                    height: 12 * root.zoom
                                    buttonType: tools.buttonType
                                }
                                DownloadsDragSource {
                                    anchors.fill: parent
                                    view: root.view
                                    downloadId: root.downloadId
                                    rowChecked: root.rowChecked
                                    z: -1
                                }
                            }
                        }
                        // Preview image (when the download has one), name and tag squares.
                        Row {
                            width: root.header.nameWidth
                            height: 22 * root.zoom
                            spacing: 6 * root.zoom
                            DownloadsItemPreview {
                                id: preview
                                anchors.verticalCenter: parent.verticalCenter
                                width: 22 * root.zoom
                                height: 22 * root.zoom
                                downloadId: root.downloadId
                            }
                            Text {
                                id: title
                                anchors.verticalCenter: parent.verticalCenter
                                width: Math.min(implicitWidth, parent.width - tagSquares.width - 6 * root.zoom
                                        - (preview.visible ? preview.width + 6 * root.zoom : 0))
                                text: tools.titleSingleLine
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: 13 * root.fontZoom
                                font.weight: 500
                                color: root.theme.textColor
                                ToolTip.visible: titleHover.hovered && truncated
                                ToolTip.text: tools.titleSingleLine
                                HoverHandler { id: titleHover }
                            }
                            Loader {
                                id: tagSquares
                                active: tools.tags.length > 0
                                visible: active
                                anchors.verticalCenter: parent.verticalCenter
                                width: active && item ? item.implicitWidth : 0
                                sourceComponent: Component {
                                    Row {
                                        spacing: 3 * root.zoom
                                        Repeater {
                                            model: tools.tags
                                            Rectangle {
                                                width: 12 * root.zoom
                                                height: 12 * root.zoom
                                                radius: 2 * root.zoom
                                                color: modelData.color
                                                ToolTip.visible: squareHover.hovered
                                                ToolTip.text: modelData.name
                                                HoverHandler { id: squareHover }
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }

                    Text {
                        width: root.header.sizeWidth
                        anchors.verticalCenter: parent.verticalCenter
                        text: tools.sizeText
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 13 * root.fontZoom
                        color: root.theme.textColor
                    }

                    // Status: the error, a status text, or the progress bar; then the
                    // percentage or the three-dots menu.
                    Row {
                        width: root.header.statusWidth
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6 * root.zoom
                        Item {
                            width: parent.width - tail.width - 6 * root.zoom
                            height: 18 * root.zoom
                            Loader {
                                active: tools.showError
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width
                                sourceComponent: Component {
                                    Text {
                                        elide: Text.ElideRight
                                        textFormat: Text.PlainText
                                        text: tools.shownError ? tools.shownError.displayTextShort : ""
                                        font.pixelSize: 13 * root.fontZoom
                                        color: root.theme.danger
                                    }
                                }
                            }
                            Text {
                                visible: !tools.showError && tools.statusText !== "" && (tools.runningStatusText !== "" || !tools.running)
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width
                                elide: Text.ElideRight
                                textFormat: Text.PlainText
                                text: tools.statusText
                                font.pixelSize: 13 * root.fontZoom
                                color: tools.runningStatusText !== "" ? root.theme.primary
                                     : tools.inQueue ? root.theme.bg1000
                                     : tools.finished && tools.finishedRecently ? root.theme.primary : root.theme.bg500
                            }
                            Loader {
                                active: !tools.showError && tools.running && tools.runningStatusText === ""
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width
                                sourceComponent: Component {
                                    ProgressBar_V2 {
                                        percent: tools.progress
                                        running: tools.running
                                    }
                                }
                            }
                        }
                        Item {
                            id: tail
                            width: 34 * root.zoom
                            height: 18 * root.zoom
                            readonly property bool showPercent: (!tools.finished && !DownloadsTools.canBeRestarted(root.downloadId))
                                    || tools.performingLo
                            Loader {
                                active: tail.showPercent
                                anchors.centerIn: parent
                                sourceComponent: Component {
                                    Text {
                                        textFormat: Text.PlainText
                                        text: tools.progress >= 0 ? tools.progress + "%" : qsTr("n/a") + root.emptyString
                                        font.pixelSize: 12 * root.fontZoom
                                        color: root.theme.bg700
                                    }
                                }
                            }
                            Loader {
                                active: !tail.showPercent
                                anchors.fill: parent
                                sourceComponent: Component {
                                    DownloadsRowToolButton {
                                        text: "\u22EF"
                                        onClicked: root.view.openContextMenu(root, x, y + height)
                                    }
                                }
                            }
                        }
                    }

                    // Download and upload speeds, or the priority block while hovered.
                    Item {
                        width: 2 * root.header.speedWidth + 16 * root.zoom
                        height: 18 * root.zoom
                        anchors.verticalCenter: parent.verticalCenter
                        HoverHandler { id: speedHover }
                        readonly property bool showPriority: speedHover.hovered && !tools.finished && tools.item !== null
                        Row {
                            visible: !parent.showPriority
                            spacing: 16 * root.zoom
                            Text {
                                width: root.header.speedWidth
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                text: tools.downloadSpeed > 0 ? App.speedAsText(tools.downloadSpeed) : ""
                                font.pixelSize: 13 * root.fontZoom
                                color: root.theme.textColor
                            }
                            Text {
                                width: root.header.speedWidth
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                text: tools.uploadSpeed > 0 ? App.speedAsText(tools.uploadSpeed) : ""
                                font.pixelSize: 13 * root.fontZoom
                                color: root.theme.textColor
                            }
                        }
                        Loader {
                            active: parent.showPriority
                            sourceComponent: Component {
                                Row {
                                    spacing: 6 * root.zoom
                                    readonly property int priority: tools.item ? tools.item.priority : 10
                                    DownloadsRowToolButton {
                                        height: 18 * root.zoom
                                        text: "\u2193"
                                        enabled: parent.priority > 9
                                        onClicked: DownloadsTools.setPriority([root.downloadId], parent.priority === 20 ? 10 : 9)
                                    }
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: qsTr("Priority") + root.emptyString
                                        textFormat: Text.PlainText
                                        font.pixelSize: 13 * root.fontZoom
                                        color: root.theme.textColor
                                    }
                                    DownloadsRowToolButton {
                                        height: 18 * root.zoom
                                        text: "\u2191"
                                        enabled: parent.priority < 20
                                        onClicked: DownloadsTools.setPriority([root.downloadId], parent.priority === 9 ? 10 : 20)
                                    }
                                }
                            }
                        }
                    }

                    // Added: "Stopped", the remaining time, or the date.
                    Text {
                        width: root.header.addedWidth
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 13 * root.fontZoom
                        color: !tools.running && !tools.finished ? root.theme.bg500 : root.theme.textColor
                        text: !tools.running && !tools.finished && tools.item ? tools.stoppedText
                            : tools.remainingTimeText !== "" ? qsTr("Remaining") + root.emptyString + " " + tools.remainingTimeText
                            : tools.addedText
                    }
                }
            }
        }
    }
}
