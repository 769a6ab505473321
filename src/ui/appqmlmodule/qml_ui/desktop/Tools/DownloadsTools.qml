pragma Singleton
import QtQuick
import org.veltrane.vlt 1.0

// Predicates on downloads and the bulk actions that apply each to the
// downloads that pass it.
QtObject {
    id: root

    // Download flags and engine setting keys as the engine numbers them.
    readonly property double flagAllowChangeSourceUrl: 0x400
    readonly property double flagSupportsRestart: 0x800
    readonly property double flagSupportsSequentialDownload: 0x1000
    readonly property double flagSupportsMirrors: 0x80000
    readonly property double flagCanDetectRemoteResourceChanges: 0x200000
    readonly property double flagEndlessStream: 0x1000000
    readonly property double flagSupportsMediaDownloadToPlayAsap: 0x20000000
    readonly property double flagEnableMediaDownloadToPlayAsap: 0x40000000
    readonly property int settingAutoRemoveDownloadsWithMissingFiles: 20
    readonly property int settingAntivirusUid: 27
    readonly property int settingAntivirusPath: 28
    readonly property int settingAntivirusArgs: 29
    readonly property int fileTypeAudio: 1
    readonly property int fileTypeVideo: 2

    function info(id) {
        return id >= 0 && App.downloads && App.downloads.infos ? App.downloads.infos.info(id) : null;
    }

    // Flags are 64-bit; JS bit operators cut to 32 bits, so test by division.
    function hasFlag(flags, flag) {
        return Math.floor(flags / flag) % 2 === 1;
    }

    function hasError(i) {
        return i.error && i.error.hasError;
    }

    function supportsSequentialDownload(id) {
        var i = info(id);
        return !!i && !i.finished && hasFlag(i.flags, flagSupportsSequentialDownload);
    }
    function supportsPlayAsap(id) {
        var i = info(id);
        return !!i && !i.finished && hasFlag(i.flags, flagSupportsMediaDownloadToPlayAsap);
    }
    function playAsapEnabled(id) {
        var i = info(id);
        return !!i && hasFlag(i.flags, flagEnableMediaDownloadToPlayAsap);
    }
    function canBeRestarted(id) {
        var i = info(id);
        return !!i && !i.running && !i.stopping && hasFlag(i.flags, flagSupportsRestart)
                && (i.missingFiles || (!i.finished && hasError(i))) && i.lockReason === "";
    }
    function canBeFinalized(id) {
        var i = info(id);
        return !!i && !i.finished && hasFlag(i.flags, flagEndlessStream) && i.lockReason === "" && !i.stopping;
    }
    function canChangePriority(id) {
        var i = info(id);
        return !!i && !i.finished;
    }
    function filesLoAllowed(id) {
        return App.downloads && App.downloads.logics ? App.downloads.logics.isFilesLoAllowed(id) : false;
    }
    function canRename(id) {
        var i = info(id);
        return !!i && i.finished && i.filesCount === 1 && filesLoAllowed(id);
    }
    function canMove(id) {
        return !!info(id) && filesLoAllowed(id);
    }
    function canCheckForUpdate(id) {
        var i = info(id);
        return !!i && i.finished && hasFlag(i.flags, flagCanDetectRemoteResourceChanges) && i.lockReason === "";
    }
    function canSchedule(id) {
        var i = info(id);
        return !!i && !i.finished && !hasError(i);
    }
    function readyToConvert(id) {
        var i = info(id);
        return !!i && i.finished && !hasError(i) && !i.missingFiles && !i.missingStorage;
    }
    function hasFileType(i, type) {
        return Math.floor(i.allFilesTypes / Math.pow(2, type)) % 2 === 1;
    }
    function canConvertToMp3(id) {
        var i = info(id);
        return readyToConvert(id) && (hasFileType(i, fileTypeVideo) || hasFileType(i, fileTypeAudio));
    }
    function canConvertToMp4(id) {
        var i = info(id);
        if (!readyToConvert(id) || !hasFileType(i, fileTypeVideo))
            return false;
        // Several files: the file list is not at hand here, so a conversion is offered.
        if (i.filesCount !== 1)
            return true;
        return String(App.tools.fileSuffixPart(i.title)).toUpperCase() !== "MP4";
    }
    function canPerformVirusCheck(id) {
        var i = info(id);
        return !!i && i.finished && !i.missingFiles && !i.missingStorage;
    }
    function engineSetting(key) {
        return App.settings && App.settings.dmcore ? App.settings.dmcore.value(key) : "";
    }
    function isAntivirusSettingsOk() {
        if (engineSetting(settingAntivirusUid) !== "")
            return true;
        return engineSetting(settingAntivirusPath) !== "" && App.settings
                && App.settings.isValidCustomAntivirusArgs(engineSetting(settingAntivirusArgs)) === "";
    }
    function isAntivirusEnvOk() {
        var rcActive = App.rc && App.rc.client ? App.rc.client.active === true : false;
        return !rcActive || isAntivirusSettingsOk();
    }

    function forEachPassing(ids, predicate, action) {
        for (var k = 0; k < ids.length; ++k) {
            if (predicate(ids[k]))
                action(ids[k], info(ids[k]));
        }
    }
    function setSequentialDownload(ids, value) {
        forEachPassing(ids, supportsSequentialDownload, function(id, i) { i.sequentialDownload = value; });
    }
    function setPlayAsap(ids, value) {
        forEachPassing(ids, supportsPlayAsap, function(id, i) {
            var on = hasFlag(i.flags, flagEnableMediaDownloadToPlayAsap);
            if (on !== value)
                i.flags = value ? i.flags + flagEnableMediaDownloadToPlayAsap : i.flags - flagEnableMediaDownloadToPlayAsap;
        });
    }
    function finalize(ids) {
        forEachPassing(ids, canBeFinalized, function(id) { App.downloads.mgr.finalizeDownload(id); });
    }
    function restart(ids) {
        forEachPassing(ids, canBeRestarted, function(id) { App.downloads.mgr.restartDownload(id); });
    }
    function setPriority(ids, priority) {
        forEachPassing(ids, canChangePriority, function(id, i) { i.priority = priority; });
    }
    function moveTo(ids, path) {
        forEachPassing(ids, canMove, function(id) { App.downloads.moveFilesMgr.moveFiles(id, path); });
    }
    function checkForUpdate(ids) {
        forEachPassing(ids, canCheckForUpdate, function(id) { App.downloads.mgr.checkIfRemoteResourceChanged(id); });
    }
    function changeTag(ids, tagId, setTag) {
        if (App.downloads && App.downloads.tags)
            App.downloads.tags.changeDownloadsTag(ids, tagId, setTag);
    }
    // Set on several downloads only when every one has it.
    function tagSetOnAll(ids, tagId) {
        if (!ids.length || !App.downloads.tagsHelper)
            return false;
        for (var k = 0; k < ids.length; ++k) {
            if (App.downloads.tagsHelper.helper(ids[k]).tags.indexOf(tagId) === -1)
                return false;
        }
        return true;
    }
    function isLocked(id) {
        var i = info(id);
        return !!i && i.lockReason !== "";
    }
}
