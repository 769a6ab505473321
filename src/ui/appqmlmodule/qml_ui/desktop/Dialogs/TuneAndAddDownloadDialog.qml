import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"
import "../SettingsPage"
import "TuneDialogElements"

// "New download": the built download's name, folder and size before it is
// added, the links of a batch or the files of a download, its media choices
// and a schedule. What the server said may be odd: names with line breaks or
// of 255 bytes are shown on one elided line, an unknown size as unknown, and
// the dialog stays usable. A choice whose data the download lacks stays hidden.
BaseStandaloneCapableDialog {
    id: root
    objectName: "TuneAndAddDownloadDialog"
    title: qsTr("New download") + App.loc.emptyString

    property var downloadTools: null
    readonly property real requestId: downloadTools ? downloadTools.requestId : -1
    // The built download (a batch parent when there are several); owned here.
    property var info: null
    readonly property var firstFile: info && !batch && info.filesCount > 0 ? info.fileInfo(0) : null
    readonly property int downloadCount: requestId >= 0 && App.downloads.creator
                                         ? App.downloads.creator.downloadCount(requestId) : 0
    readonly property bool batch: downloadCount > 1
    // Option bits (AbstractDownloadOption) and record flags the blocks depend on.
    readonly property int optAddDate: 1
    readonly property int optFileType: 2
    readonly property int optVideoHeight: 4
    readonly property int optSubtitlesLanguages: 8
    readonly property int optSubtitles: 16
    readonly property int optLanguage: 128
    readonly property real flagSupportsPlayAsap: 0x20000000
    readonly property real flagEnablePlayAsap: 0x40000000
    // [{index, title, url, size, options}] of a batch's children.
    property var batchChildren: []
    readonly property real options: batch ? batchChildren.reduce((bits, c) => bits | c.options, 0)
                                          : (info ? info.supportedOptions : 0)
    readonly property bool media: (options & (optFileType | optVideoHeight | optLanguage | optSubtitles)) !== 0
    readonly property var selector: !batch && requestId >= 0 && App.downloads.creator
                                    ? App.downloads.creator.resourceVersionSelector(requestId, 0) : null
    // Of a single download of several files; owned here.
    property var filesModel: null
    property var subtitleLanguages: []
    readonly property var dmcore: App.settings ? App.settings.dmcore : null
    readonly property var defaultOptions: App.settings ? App.settings.downloadOptions : null
    property SettingsKeys keys: SettingsKeys {}
    // What the scheduler block holds when OK is pressed, until the download is added.
    property var pendingSchedule: null
    readonly property string url: info ? info.resourceUrl.toString() : ""
    readonly property bool canAddSome: !batch || downloadsList.selectedCount > 0
    readonly property string fileName: batch ? (info ? info.title : "") : (firstFile ? firstFile.path : (info ? info.title : ""))
    readonly property string folder: info ? info.destinationPath : ""
    // A batch's children are not queried yet: its size is not known.
    readonly property real size: info && !batch ? (info.selectedSize >= 0 ? info.selectedSize : info.size) : -1
    // Of the folder on display, once its storage has answered; -1 unknown.
    property real freeSpace: -1
    // The answer for the folder on display; a folder not checked yet is not wrong.
    property bool wrongPath: false
    readonly property string editedFileName: (batch ? titleBlock.editedTitle : fileNameBlock.editedName).trim()
    readonly property string editedFolder: saveTo.editedFolder.trim()
    readonly property bool canAdd: info !== null && editedFileName.length > 0 && editedFolder.length > 0 && !wrongPath
                                   && canAddSome && (!schedulerCheckbox.checked || schedulerBlock.valid)

    function openFor(tools) {
        downloadTools = tools
        readInfo()
    }

    function readInfo() {
        const creator = App.downloads.creator
        info = requestId >= 0 && creator ? creator.downloadInfo(requestId, 0) : null
        let list = []
        for (let i = 1; i < downloadCount; ++i) {
            const child = creator.downloadInfo(requestId, i)
            if (!child)
                continue
            list.push({"index": i, "title": child.title, "url": child.resourceUrl.toString(),
                       "size": child.size, "options": child.supportedOptions})
            child.destroy()
        }
        batchChildren = list
        let excluded = {}
        for (let k = 0; k < list.length; ++k)
            if (creator.isDownloadMarkedAsExcluded(requestId, list[k].index))
                excluded[list[k].index] = true
        downloadsList.excluded = excluded
        if (filesModel)
            filesModel.destroy()
        filesModel = info && !batch && info.filesCount > 1 ? info.filesTreeListModel() : null
        subtitleLanguages = batch ? (App.knownLanguagesModel ? App.knownLanguagesModel.toQmlModel() : [])
                                  : modelRows(info ? info.subtitlesModel() : null)
        addDate.checked = defaultOptions ? defaultOptions.value(optAddDate) === true : false
        playAsap.checked = info ? isSet(info.flags, flagEnablePlayAsap) : false
        readSchedule()
        folderCheck.restart()
    }

    // The rows of a languages model as plain objects; the model is deleted.
    function modelRows(model) {
        let rows = []
        if (!model)
            return rows
        for (let i = 0; i < model.rowCount(); ++i) {
            const index = model.index(i, 0)
            rows.push({"languageName": String(model.data(index, Qt.UserRole + 1)),
                       "languageCode": String(model.data(index, Qt.UserRole + 2))})
        }
        model.destroy()
        return rows
    }

    // Flags are 64-bit: bits above 31 must not be cut off by JS bit operators.
    function isSet(flags, bit) {
        return Math.floor(flags / bit) % 2 === 1
    }

    function readSchedule() {
        const enabled = dmcore ? App.settings.toBool(dmcore.value(keys.enableSchedulerForNewDownloads)) : false
        const stored = dmcore ? App.settings.toSchedule(dmcore.value(keys.scheduleForNewDownloads)) : undefined
        schedulerCheckbox.checked = enabled
        schedulerBlock.days = stored ? stored.days : 0x7f
        schedulerBlock.fromTime = stored ? stored.fromTime : 0
        // Settings may end a day at 24:00; the scheduler ends it at 23:59.
        schedulerBlock.toTime = Math.min(stored ? stored.toTime : 24 * 60, schedulerBlock.lastMinute)
    }

    // A single download takes the option itself; a batch hands it to every link.
    function setOption(option, value) {
        const creator = App.downloads.creator
        if (!creator || requestId < 0)
            return
        if (!batch) {
            creator.setDownloadOption(requestId, 0, option, value)
            return
        }
        for (let k = 0; k < batchChildren.length; ++k)
            if ((batchChildren[k].options & option) !== 0)
                creator.setDownloadOption(requestId, batchChildren[k].index, option, value)
    }

    function chooseVersion(index) {
        if (selector && index !== selector.selectedVersion)
            selector.selectedVersion = index
    }

    function chooseLanguage(code) {
        if (!selector)
            return setOption(optLanguage, code)
        const current = selector.selectedVersion >= 0 ? selector.quality(selector.selectedVersion) : ""
        let first = -1
        for (let i = 0; i < selector.versionCount; ++i) {
            if (selector.language(i) !== code)
                continue
            if (first < 0)
                first = i
            // The same quality in the other language, when there is one.
            if (selector.quality(i) === current)
                return chooseVersion(i)
        }
        if (first >= 0)
            chooseVersion(first)
    }

    // A single file takes the edited name, a batch the edited title; both the folder.
    function doOK(later) {
        if (!canAdd || !downloadTools)
            return
        if (editedFolder !== folder)
            info.destinationPath = editedFolder
        if (batch) {
            if (editedFileName !== info.title)
                info.title = editedFileName
        } else if (firstFile && editedFileName !== fileNameBlock.oneLine(firstFile.path)) {
            firstFile.path = editedFileName
        }
        if (playAsap.visible && playAsap.checked !== isSet(info.flags, flagEnablePlayAsap))
            info.flags = playAsap.checked ? info.flags + flagEnablePlayAsap : info.flags - flagEnablePlayAsap
        pendingSchedule = {"id": requestId, "enabled": schedulerCheckbox.checked, "days": schedulerBlock.days,
                           "fromTime": schedulerBlock.fromTime, "toTime": schedulerBlock.toTime}
        // Given before the add, so that the download is never started outside
        // its window; the engine's default then leaves it as it is.
        if (pendingSchedule.enabled && App.downloads.scheduler)
            App.downloads.scheduler.setSchedule(requestId, pendingSchedule.days, pendingSchedule.fromTime,
                                                pendingSchedule.toTime)
        downloadTools.addFromDialog(later === true)
        close()
    }

    // The engine may give new downloads its default schedule: what the dialog
    // showed wins once the download exists.
    function applySchedule(id) {
        const pending = pendingSchedule
        if (!pending || pending.id !== id)
            return
        pendingSchedule = null
        const scheduler = App.downloads.scheduler
        if (!scheduler)
            return
        if (pending.enabled)
            scheduler.setSchedule(id, pending.days, pending.fromTime, pending.toTime)
        else if (scheduler.isScheduled(id))
            scheduler.removeSchedule(id)
    }

    Connections {
        target: App.downloads.creator
        function onAdded(id) { root.applySchedule(id) }
    }

    function doReject() {
        close()
        if (downloadTools)
            downloadTools.rejectRequest()
    }

    Connections {
        target: root.downloadTools
        function onFinished(id, added) { root.close() }
        function onReject() { root.close() }
    }

    onRequestIdChanged: readInfo()
    // A typed folder is checked as the user pauses; a wrong one holds OK back.
    onEditedFolderChanged: folderCheck.restart()

    Timer {
        id: folderCheck
        interval: 300
        onTriggered: root.checkFolder()
    }

    function checkFolder() {
        const path = editedFolder
        wrongPath = false
        freeSpace = -1
        if (path.length === 0)
            return
        if (App.storages)
            App.storages.isValidAbsoluteFilePath(path)
        else
            wrongPath = !App.tools.isLocalAbsoluteFilePathValid(path)
    }

    Connections {
        target: App.storages
        function onIsValidAbsoluteFilePathResult(path, result) {
            if (path !== root.editedFolder)
                return
            root.wrongPath = !result
            if (result) {
                App.storages.queryIfHasWriteAccess(path)
                App.storages.queryBytesAvailable(path)
            }
        }
        function onHasWriteAccessResult(path, result) {
            if (path === root.editedFolder && !result)
                root.wrongPath = true
        }
        function onBytesAvailableResult(path, available) {
            if (path === root.editedFolder)
                root.freeSpace = available
        }
    }
    onOpenedChanged: {
        if (opened) {
            readInfo()
            okFocus.forceActiveFocus()
        }
    }
    onCloseClick: doReject()
    Keys.onReturnPressed: doOK(false)
    Keys.onEnterPressed: doOK(false)

    Item { id: okFocus; focus: true }

    ColumnLayout {
        Layout.preferredWidth: 560 * appWindow.zoom
        Layout.maximumWidth: 560 * appWindow.zoom
        spacing: 10 * appWindow.zoom

        Url {
            Layout.fillWidth: true
            visible: !root.batch
            url: root.url
        }

        Title {
            id: titleBlock
            Layout.fillWidth: true
            visible: root.batch
            title: root.batch ? root.fileName : ""
            onAccepted: root.doOK(false)
        }

        FileName {
            id: fileNameBlock
            Layout.fillWidth: true
            visible: !root.batch
            fileName: root.batch ? "" : root.fileName
            onAccepted: root.doOK(false)
        }

        SaveTo {
            id: saveTo
            Layout.fillWidth: true
            folder: root.folder
            wrongPath: root.wrongPath
            onAccepted: root.doOK(false)
        }

        DiskSpace {
            Layout.fillWidth: true
            size: root.size
            freeSpace: root.freeSpace
        }

        NoResumeSupportBlock {
            Layout.fillWidth: true
            resumeSupport: root.info && !root.batch ? root.info.resumeSupport : 0
        }

        DownloadsList {
            id: downloadsList
            Layout.fillWidth: true
            visible: root.batch
            entries: root.batchChildren
            onExclusionChanged: (index, excludedNow) => {
                if (App.downloads.creator)
                    App.downloads.creator.markDownloadAsExcluded(root.requestId, index, excludedNow)
            }
        }

        FilesTree {
            Layout.fillWidth: true
            visible: root.filesModel !== null
            model: root.filesModel
        }

        FileType {
            Layout.fillWidth: true
            visible: (root.options & root.optFileType) !== 0
            fileType: root.defaultOptions && root.defaultOptions.value(root.optFileType) === 1 ? 1 : 2
            onChosen: fileType => root.setOption(root.optFileType, fileType)
        }

        VideoQuality {
            Layout.fillWidth: true
            selector: root.media && !root.batch ? root.selector : null
            onChosen: index => root.chooseVersion(index)
        }

        BatchVideoQuality {
            Layout.fillWidth: true
            visible: root.batch && (root.options & root.optVideoHeight) !== 0
            videoHeight: root.downloadTools ? root.downloadTools.preferredVideoHeight : 1080
            onChosen: height => root.setOption(root.optVideoHeight, height)
        }

        LanguageSelection {
            Layout.fillWidth: true
            selector: root.media && !root.batch ? root.selector : null
            onChosen: code => root.chooseLanguage(code)
        }

        BatchLanguage {
            Layout.fillWidth: true
            visible: root.batch && (root.options & root.optLanguage) !== 0 && languages.length > 0
            onChosen: code => root.setOption(root.optLanguage, code)
        }

        Subtitles {
            Layout.fillWidth: true
            visible: (root.options & root.optSubtitles) !== 0 && languages.length > 0
            languages: root.subtitleLanguages
            onChanged: (on, codes) => {
                root.setOption(root.optSubtitles, on)
                if (on)
                    root.setOption(root.optSubtitlesLanguages, codes)
            }
        }

        AddDateToFileName {
            id: addDate
            visible: (root.options & root.optAddDate) !== 0
            onClicked: root.setOption(root.optAddDate, checked)
        }

        PlayAsap {
            id: playAsap
            visible: root.info !== null && !root.batch && root.isSet(root.info.flags, root.flagSupportsPlayAsap)
        }

        SchedulerCheckbox {
            id: schedulerCheckbox
            visible: App.downloads.scheduler ? true : false
        }

        SchedulerBlock {
            id: schedulerBlock
            objectName: "schedulerBlock"
            Layout.leftMargin: 22 * appWindow.zoom
            visible: schedulerCheckbox.visible && schedulerCheckbox.checked
        }

        ButtonsBlock {
            Layout.fillWidth: true
            Layout.topMargin: 6 * appWindow.zoom
            okEnabled: root.canAdd
            onOk: root.doOK(false)
            onLater: root.doOK(true)
            onCancel: root.doReject()
        }
    }
}
