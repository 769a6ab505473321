import QtQuick
import QtQml.Models
import QtQuick.Controls
import org.veltrane.vlt
import "../BaseElements"
import "../Tools"

// The classic strip above the list: state filters with counts, then the tags that fit.
Rectangle {
    id: root
    objectName: "filtersBar"
    readonly property var model: App.downloads ? App.downloads.model : null
    readonly property var tracker: App.downloads ? App.downloads.tracker : null
    readonly property int statesFilter: model ? model.downloadsStatesFilter : 0
    readonly property bool missingFilter: !!model && model.missingFilesFilter === 2
    readonly property int missingCount: tracker ? tracker.missingFilesDownloadsCount : 0
    readonly property bool autoRemovesMissing: {
        const s = App.settings && App.settings.dmcore ? App.settings.dmcore : null;
        return !!s && App.settings.toBool(s.value(DownloadsTools.settingAutoRemoveDownloadsWithMissingFiles));
    }
    readonly property bool quickTagFormOpen: false
    property double tagsMenuClosedAt: 0
    property int batchMarkerWidth: 30 * appWindow.zoom

    implicitHeight: 34 * appWindow.zoom
    color: appWindow.theme.background

    TagsTools {
        id: tags
        uiver: 1
        hideTags: appWindow.uiSettingsTools.hiddenTags
        viewTagId: root.model ? root.model.tagIdFilter : 0
        onAllTagsChanged: root.relayout()
        onHideTagsChanged: root.relayout()
    }

    TextMetrics {
        id: metrics
        font.pixelSize: 13 * appWindow.fontZoom
    }

    function textWidth(text) {
        metrics.text = text;
        return metrics.advanceWidth;
    }

    function relayout() {
        const free = width - states.width - tagsButton.width - 2 * row.spacing - batchMarkerWidth;
        tags.layout(free, textWidth, appWindow.zoom);
    }
    onWidthChanged: relayout()

    function setStates(filter, missing) {
        if (!model)
            return;
        model.tagIdFilter = 0;
        model.missingFilesFilter = missing ? 2 : 0;
        model.downloadsStatesFilter = filter;
    }

    onMissingCountChanged: if (missingCount === 0 && missingFilter) appWindow.resetFilters()

    Row {
        id: row
        anchors.left: parent.left
        anchors.leftMargin: 10 * appWindow.zoom
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6 * appWindow.zoom

        Row {
            id: states
            spacing: 4 * appWindow.zoom
            onWidthChanged: root.relayout()
            FilterButton {
                title: qsTr("All") + App.loc.emptyString
                count: root.tracker ? root.tracker.totalDownloadsCount : 0
                selected: root.statesFilter === 0 && !root.missingFilter && root.model && root.model.tagIdFilter === 0
                onClicked: root.setStates(0, false)
            }
            FilterButton {
                visible: root.missingCount > 0 && root.autoRemovesMissing
                title: qsTr("Missing Files") + App.loc.emptyString
                count: root.missingCount
                selected: root.missingFilter
                onClicked: root.setStates(0, true)
            }
            FilterButton {
                title: qsTr("Active") + App.loc.emptyString
                count: root.tracker ? root.tracker.runningDownloadsCount : 0
                selected: root.statesFilter === 1
                onClicked: root.setStates(1, false)
            }
            FilterButton {
                title: qsTr("Completed") + App.loc.emptyString
                count: root.tracker ? root.tracker.finishedDownloadsCount : 0
                selected: root.statesFilter === 2
                onClicked: root.setStates(2, false)
            }
            FilterButton {
                visible: count > 0
                title: qsTr("Uncompleted") + App.loc.emptyString
                count: root.tracker ? root.tracker.nonFinishedDownloadsCount : 0
                selected: root.statesFilter === 4
                onClicked: root.setStates(4, false)
            }
        }

        Repeater {
            model: tags.visibleTags
            FilterButton {
                required property var modelData
                objectName: "tagFilter" + modelData.id
                title: tags.tagName(modelData)
                count: modelData.count
                tagColor: modelData.color
                selected: root.model && root.model.tagIdFilter === modelData.id
                onClicked: if (root.model) root.model.tagIdFilter = modelData.id
                onRightClicked: {
                    if (modelData.id > 0 && !root.quickTagFormOpen) {
                        tagMenu.tagId = modelData.id;
                        tagMenu.popup();
                    }
                }
            }
        }

        Rectangle {
            id: tagsButton
            anchors.verticalCenter: parent.verticalCenter
            width: 18 * appWindow.zoom
            height: width
            radius: 2 * appWindow.zoom
            color: "transparent"
            border.color: appWindow.theme.border
            BaseLabel {
                anchors.centerIn: parent
                text: tags.hiddenTags.length === 0 ? "+" : "\u2026"
                fontSize: 12
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                // The press that closed the menu must not reopen it.
                onClicked: if (Date.now() - root.tagsMenuClosedAt > 300) tagsPanelMenu.popup(tagsButton, 0, tagsButton.height)
            }
        }
    }

    BaseContextMenu {
        id: tagMenu
        property int tagId: 0
        BaseContextMenuItem {
            text: qsTr("Edit") + App.loc.emptyString
            onTriggered: if (typeof appWindow.editTag === "function") appWindow.editTag(tagMenu.tagId)
        }
        BaseContextMenuItem {
            objectName: "removeTagEntry"
            text: qsTr("Remove") + App.loc.emptyString
            // The dialog resets the list's filter on the tag before the tag goes.
            onTriggered: if (typeof appWindow.removeTag === "function") appWindow.removeTag(tagMenu.tagId)
        }
    }

    BaseContextMenu {
        id: tagsPanelMenu
        onClosed: root.tagsMenuClosedAt = Date.now()
        Instantiator {
            model: tags.hiddenTags
            onObjectAdded: (index, object) => tagsPanelMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => tagsPanelMenu.removeItem(object)
            BaseContextMenuItem {
                required property var modelData
                text: tags.tagName(modelData) + " (" + modelData.count + ")"
                onTriggered: if (root.model) root.model.tagIdFilter = modelData.id
            }
        }
        BaseContextMenuSeparator {}
        BaseContextMenuItem {
            text: qsTr("Add tag") + App.loc.emptyString
            onTriggered: if (typeof appWindow.addTag === "function") appWindow.addTag()
        }
    }

    Component.onCompleted: relayout()
}
