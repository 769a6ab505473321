import QtQuick
import QtQuick.Controls
import org.veltrane.vlt 1.0
import "../BaseElements"
import "../Tools"

// The context menu of the current downloads; created on demand, destroyed
// when it hides.
BaseContextMenu {
    id: root

    property var ids: []
    property var selectedDownloadsTools: null
    property var viewTools: null
    property bool hideDisabled: false
    readonly property string emptyString: App.loc.emptyString
    readonly property bool rcActive: App.rc && App.rc.client ? App.rc.client.active === true : false
    readonly property bool single: ids.length === 1
    readonly property bool missingOnly: viewTools ? viewTools.showingDownloadsWithMissingFilesOnly : false
    readonly property bool v2: appWindow.uiver === 2
    hideDisabledSubmenus: hideDisabled
    readonly property alias tagsMenu: tagMenu

    DownloadsItemsTools { id: many; ids: root.ids }
    DownloadsItemContextMenuTools { id: one; itemId: root.single ? root.ids[0] : -1 }

    DownloadsContextMenuEntry {
        text: qsTr("Save and complete") + root.emptyString
        shown: !root.missingOnly && many.canBeFinalized
        hideDisabled: root.hideDisabled
        enabled: !many.locked
        onTriggered: DownloadsTools.finalize(root.ids)
    }
    DownloadsContextMenuEntry {
        text: qsTr("Restart") + root.emptyString
        shown: many.canBeRestarted
        hideDisabled: root.hideDisabled
        enabled: !many.locked
        onTriggered: DownloadsTools.restart(root.ids)
    }
    DownloadsContextMenuEntry {
        text: qsTr("Open") + root.emptyString
        shown: !root.missingOnly && !root.rcActive
        hideDisabled: root.hideDisabled
        enabled: !many.locked && root.single && one.canBeOpened()
        onTriggered: one.openDownload()
    }
    DownloadsContextMenuEntry {
        text: qsTr("Show in folder") + root.emptyString
        shown: !root.missingOnly && !root.rcActive
        hideDisabled: root.hideDisabled
        enabled: root.single && one.canBeShownInFolder
        onTriggered: one.showInFolder()
    }
    DownloadsContextMenuEntry {
        text: qsTr("Show downloads") + root.emptyString
        shown: !root.missingOnly && root.single && one.hasChildDownloads
        hideDisabled: root.hideDisabled
        onTriggered: root.viewTools.setParentDownloadIdFilter(root.ids[0])
    }
    DownloadsContextMenuEntry {
        text: qsTr("Report problem") + root.emptyString
        shown: !root.missingOnly && root.single && one.downloadError !== null
        hideDisabled: root.hideDisabled
        enabled: !many.locked
        onTriggered: one.reportProblem()
    }
    DownloadsContextMenuEntry {
        objectName: "autoRetryEntry"
        text: qsTr("Enable auto retry for this kind of errors") + root.emptyString
        shown: !root.missingOnly && root.single && one.canSetAutoRetry
        hideDisabled: root.hideDisabled
        enabled: !one.autoRetryAllowedByCore
        checkable: true
        checked: one.autoRetryAllowedByUser || one.autoRetryAllowedByCore
        onTriggered: one.setAutoRetry(checked)
    }
    DownloadsContextMenuEntry {
        text: qsTr("Choose files...") + root.emptyString
        shown: !root.missingOnly && root.single && one.hasManyFiles
        hideDisabled: root.hideDisabled
        enabled: one.canChooseFiles
        onTriggered: one.chooseFiles()
    }
    BaseContextMenu {
        id: priorityMenu
        title: qsTr("Set priority") + root.emptyString
        enabled: many.canChangePriority
        BaseContextMenuItem {
            text: qsTr("High") + root.emptyString
            checkable: true
            checked: many.highPriority
            onTriggered: DownloadsTools.setPriority(root.ids, 20)
        }
        BaseContextMenuItem {
            text: qsTr("Normal") + root.emptyString
            checkable: true
            checked: many.normalPriority
            onTriggered: DownloadsTools.setPriority(root.ids, 10)
        }
        BaseContextMenuItem {
            text: qsTr("Low") + root.emptyString
            checkable: true
            checked: many.lowPriority
            onTriggered: DownloadsTools.setPriority(root.ids, 9)
        }
    }
    DownloadsContextMenuEntry {
        text: qsTr("Rename file") + root.emptyString
        shown: !root.missingOnly && root.single && one.finished && one.item !== null && one.item.filesCount === 1
        hideDisabled: root.hideDisabled
        enabled: !many.locked && DownloadsTools.canRename(root.ids[0])
        onTriggered: appWindow.renameDownloadFile(root.ids[0])
    }
    DownloadsContextMenuEntry {
        text: qsTr("Move to...") + root.emptyString
        shown: !root.missingOnly && !root.rcActive
        hideDisabled: root.hideDisabled
        enabled: !many.locked && root.ids.length > 0 && root.ids.every(id => DownloadsTools.canMove(id))
        onTriggered: appWindow.moveDownloads(root.ids)
    }
    MenuSeparator { visible: !root.missingOnly; height: visible ? implicitHeight : 0 }
    DownloadsContextMenuEntry {
        text: qsTr("Delete file") + root.emptyString
        shown: !root.missingOnly
        hideDisabled: root.hideDisabled
        enabled: !many.locked
        onTriggered: root.selectedDownloadsTools.deleteDialogRequested(root.ids)
    }
    DownloadsContextMenuEntry {
        text: qsTr("Remove from list") + root.emptyString
        hideDisabled: root.hideDisabled
        enabled: !many.locked
        onTriggered: root.selectedDownloadsTools.removeFromList(root.ids)
    }
    DownloadsContextMenuEntry {
        text: qsTr("Sequential download") + root.emptyString
        shown: !root.missingOnly && many.supportsSequentialDownload
        hideDisabled: root.hideDisabled
        enabled: !many.locked
        checkable: true
        checked: many.sequentialDownload
        onTriggered: DownloadsTools.setSequentialDownload(root.ids, checked)
    }
    DownloadsContextMenuEntry {
        text: qsTr("Play file while it is still downloading") + root.emptyString
        shown: !root.missingOnly && many.supportsPlayAsap
        hideDisabled: root.hideDisabled
        enabled: !many.locked
        checkable: true
        checked: many.playAsap
        onTriggered: DownloadsTools.setPlayAsap(root.ids, checked)
    }
    DownloadsContextMenuEntry {
        text: qsTr("Add mirror") + root.emptyString
        shown: !root.missingOnly && root.single && one.item !== null && DownloadsTools.hasFlag(one.item.flags, DownloadsTools.flagSupportsMirrors)
        hideDisabled: root.hideDisabled
        enabled: !many.locked
        onTriggered: appWindow.addMirror(root.ids[0])
    }
    DownloadsContextMenuEntry {
        text: qsTr("Open download page") + root.emptyString
        shown: !root.missingOnly
        hideDisabled: root.hideDisabled
        enabled: root.single && one.canOpenDownloadPage
        onTriggered: one.openDownloadPage()
    }
    DownloadsContextMenuEntry {
        text: qsTr("Copy link") + root.emptyString
        shown: !root.missingOnly
        hideDisabled: root.hideDisabled
        enabled: root.single
        onTriggered: one.copyLink()
    }
    DownloadsContextMenuEntry {
        text: qsTr("Check for update") + root.emptyString
        shown: !root.missingOnly && many.canCheckForUpdate && !many.locked
        hideDisabled: root.hideDisabled
        onTriggered: DownloadsTools.checkForUpdate(root.ids)
    }
    DownloadsContextMenuEntry {
        text: qsTr("Export selected downloads") + root.emptyString
        shown: !root.missingOnly && !root.rcActive
        hideDisabled: root.hideDisabled
        enabled: root.ids.length > 0
        onTriggered: appWindow.openExportDialog(root.ids)
    }
    DownloadsContextMenuEntry {
        text: qsTr("File integrity") + root.emptyString
        shown: !root.missingOnly && root.single && one.finished && one.item !== null && one.item.filesCount === 1
        hideDisabled: root.hideDisabled
        enabled: !many.locked
        onTriggered: appWindow.checkFileIntegrity(root.ids[0], 0)
    }
    DownloadsContextMenuEntry {
        text: qsTr("Schedule") + root.emptyString
        shown: !root.missingOnly
        hideDisabled: root.hideDisabled
        enabled: !many.locked && root.ids.length > 0 && root.ids.every(id => DownloadsTools.canSchedule(id))
        onTriggered: appWindow.openSchedulerFor(root.ids)
    }
    DownloadsContextMenuEntry {
        text: qsTr("Change URL") + root.emptyString
        shown: !root.missingOnly && root.single
        hideDisabled: root.hideDisabled
        enabled: !many.locked
        onTriggered: appWindow.changeDownloadUrl(root.ids[0])
    }
    DownloadsContextMenuEntry {
        objectName: "convertToMp3Entry"
        text: qsTr("Convert to mp3") + root.emptyString
        shown: !root.missingOnly
        hideDisabled: root.hideDisabled
        enabled: !many.locked && many.canConvertToMp3
        onTriggered: appWindow.convertToMp3(root.ids)
    }
    DownloadsContextMenuEntry {
        objectName: "convertToMp4Entry"
        text: qsTr("Convert to mp4") + root.emptyString
        shown: !root.missingOnly
        hideDisabled: root.hideDisabled
        enabled: !many.locked && many.canConvertToMp4
        onTriggered: appWindow.convertToMp4(root.ids)
    }
    DownloadsContextMenuEntry {
        objectName: "virusCheckEntry"
        text: qsTr("Perform virus check") + root.emptyString
        shown: !root.missingOnly
        hideDisabled: root.hideDisabled
        enabled: !many.locked && many.canPerformVirusCheck && DownloadsTools.isAntivirusEnvOk()
        onTriggered: one.performVirusCheck(root.ids)
    }

    // The torrent items, made from their own files when the program has them.
    QtObject {
        Component.onCompleted: ["AddTMenuItem", "ForceReannMenuItem", "DisableSMenuItem", "IgnoreURatioMenuItem"].forEach(n => {
            const f = "bt/desktop/" + n + ".qml";
            if (!appWindow.btSupported || typeof qmlShellFiles === "undefined" || qmlShellFiles.indexOf(f) < 0)
                return;
            const o = Qt.createComponent("qrc:/qml_ui/" + f).createObject(root);
            if (!o)
                return;
            o.ids = Qt.binding(() => root.ids);
            o.items = Qt.binding(() => root.ids.map(id => App.downloads.infos.info(id)).filter(i => !!i));
            root.addItem(o);
        })
    }

    TagsTools {
        id: tagsTools
        uiver: appWindow.uiver
    }
    readonly property var customTags: tagsTools.allTags.filter(t => t.id > 0)
    // Checked while every download of the menu carries the tag.
    function allHaveTag(tagId) {
        const m = tagsTools.tagsManager;
        return !!m && root.ids.length > 0 && root.ids.every(d => m.downloadTags(d).indexOf(tagId) >= 0);
    }
    function setTag(tagId, on) {
        if (tagsTools.tagsManager && root.ids.length > 0)
            tagsTools.tagsManager.changeDownloadsTag(root.ids, tagId, on);
    }
    BaseContextMenu {
        id: tagMenu
        objectName: "addTagMenu"
        title: qsTr("Add tag") + root.emptyString
        enabled: !root.missingOnly && (root.v2 || root.customTags.length > 0)
        Instantiator {
            model: root.customTags
            onObjectAdded: (index, object) => tagMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => tagMenu.removeItem(object)
            BaseContextMenuItem {
                required property var modelData
                objectName: "tagEntry" + modelData.id
                text: modelData.name
                checkable: true
                // allTags is read again on every change of the downloads' tags.
                checked: tagsTools.allTags && root.allHaveTag(modelData.id)
                onTriggered: root.setTag(modelData.id, checked)
            }
        }
        BaseContextMenuSeparator { visible: root.v2; height: visible ? implicitHeight : 0 }
        BaseContextMenuItem {
            text: qsTr("New tag...") + root.emptyString
            visible: root.v2
            onTriggered: if (typeof appWindow.addTag === "function") appWindow.addTag()
        }
    }
}
