import QtQuick
import org.veltrane.vlt 1.0

// The filters of the list: search text, state, tag, parent and missing files.
Item {
    id: root
    visible: false

    property var model: App.downloads ? App.downloads.model : null
    property var selectedDownloadsTools: null
    property var tagsTools: null

    // AbstractDownloadsUi state filters and missing-files filter values.
    readonly property int filterRunning: 1
    readonly property int filterFinished: 2
    readonly property int filterNonFinished: 4
    readonly property int mffOff: 0
    readonly property int mffAcceptNormal: 1
    readonly property int mffAcceptMissingFiles: 2

    property string pendingTitleFilter: ""
    readonly property string downloadsTitleFilter: model ? model.downloadsTitleFilter : ""
    readonly property int downloadsStatesFilter: model ? model.downloadsStatesFilter : 0
    readonly property int tagIdFilter: model ? model.tagIdFilter : 0
    readonly property double parentDownloadIdFilter: model ? model.parentDownloadIdFilter : -1
    readonly property int missingFilesFilter: model ? model.missingFilesFilter : 0
    property string selectedTagName: ""
    readonly property int rowCount: model ? model.rowCount : 0

    readonly property bool emptySearchResults: rowCount === 0 && downloadsTitleFilter !== ""
    readonly property bool emptyTagResults: rowCount === 0 && tagIdFilter !== 0
    readonly property bool emptyActiveDownloadsList: rowCount === 0 && downloadsStatesFilter === filterRunning
    readonly property bool emptyCompleteDownloadsList: rowCount === 0 && downloadsStatesFilter === filterFinished
    readonly property bool showingDownloadsWithMissingFilesOnly: missingFilesFilter === mffAcceptMissingFiles
    readonly property bool autoRemoveDownloadsWithMissingFiles: autoRemoveSetting
    property bool autoRemoveSetting: false
    readonly property int defaultMissingFilesFilter: autoRemoveSetting ? mffAcceptNormal : mffOff

    signal focusToPageRequested()

    Timer {
        id: titleTimer
        interval: 100
        onTriggered: root.applyTitleFilter()
    }

    function setDownloadsTitleFilter(text, atOnce) {
        pendingTitleFilter = text;
        if (atOnce)
            applyTitleFilter();
        else
            titleTimer.restart();
    }
    function applyTitleFilter() {
        titleTimer.stop();
        if (model && model.downloadsTitleFilter !== pendingTitleFilter) {
            model.downloadsTitleFilter = pendingTitleFilter;
            filtersChanged();
        }
    }

    function setDownloadsStatesFilter(value) {
        if (!model)
            return;
        model.parentDownloadIdFilter = -1;
        model.tagIdFilter = 0;
        model.missingFilesFilter = defaultMissingFilesFilter;
        model.downloadsStatesFilter = value;
        filtersChanged();
        focusToPageRequested();
    }

    function setTagFilter(tagId, tagName) {
        if (!model)
            return;
        if (tagsTools)
            tagsTools.viewTagId = tagId;
        selectedTagName = tagName || "";
        model.parentDownloadIdFilter = tagId !== 0 ? -2 : -1;
        model.downloadsStatesFilter = 0;
        model.missingFilesFilter = defaultMissingFilesFilter;
        model.tagIdFilter = tagId;
        filtersChanged();
    }

    function setParentDownloadIdFilter(id) {
        if (!model)
            return;
        model.tagIdFilter = 0;
        model.downloadsStatesFilter = 0;
        model.parentDownloadIdFilter = id;
        filtersChanged();
    }
    function resetParentDownloadIdFilter() { setParentDownloadIdFilter(-1); }

    function setMissingFilesFilter(value) {
        if (!model)
            return;
        model.downloadsStatesFilter = 0;
        model.parentDownloadIdFilter = -1;
        model.tagIdFilter = 0;
        model.missingFilesFilter = value;
        filtersChanged();
    }

    // The search when it is what empties the list, else the state filter.
    function showAll() {
        if (emptySearchResults)
            setDownloadsTitleFilter("", true);
        else
            setDownloadsStatesFilter(0);
    }

    function resetAllFilters() {
        if (!model)
            return;
        pendingTitleFilter = "";
        model.downloadsTitleFilter = "";
        model.downloadsStatesFilter = 0;
        model.parentDownloadIdFilter = -1;
        model.tagIdFilter = 0;
        model.missingFilesFilter = defaultMissingFilesFilter;
        selectedTagName = "";
        if (tagsTools)
            tagsTools.viewTagId = 0;
        filtersChanged();
    }

    // After any filter change the first row becomes current.
    function filtersChanged() {
        if (!selectedDownloadsTools)
            return;
        selectedDownloadsTools.shiftSelectStartIndex = -1;
        selectedDownloadsTools.setCurrentIndex(0);
    }

    function parentTitle(uiver) {
        if (parentDownloadIdFilter < 0)
            return "";
        var i = App.downloads.infos.info(parentDownloadIdFilter);
        var t = i ? i.title.replace(/[\r\n]+/g, " ") : "";
        return uiver === 1 ? t + " (" + rowCount + ")" : t;
    }

    function readMissingFilesSetting() {
        var v = App.settings && App.settings.dmcore ? App.settings.dmcore.value(20) : "";
        autoRemoveSetting = v === "1" || v === "true";
        if (model && model.missingFilesFilter !== mffAcceptMissingFiles)
            model.missingFilesFilter = defaultMissingFilesFilter;
    }

    Connections {
        target: App
        function onReadyChanged() {
            if (!App.ready)
                return;
            root.readMissingFilesSetting();
            if (root.selectedDownloadsTools)
                root.selectedDownloadsTools.setCurrentIndex(0);
        }
    }
    Connections {
        target: App.settings
        function onChanged() { root.readMissingFilesSetting(); }
    }
    Component.onCompleted: if (App.ready) readMissingFilesSetting()
}
