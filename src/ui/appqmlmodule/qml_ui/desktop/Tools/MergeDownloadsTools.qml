import QtQuick
import org.veltrane.vlt 1.0

// One merge question at a time: a new download that duplicates an existing one.
QtObject {
    id: root

    property double newDownloadId: -1
    property double existingDownloadId: -1
    // What the engine allows, and what the user chooses.
    property var options: null
    property var chosen: null
    readonly property bool busy: newDownloadId !== -1
    readonly property bool canAddAnyway: options ? options.dontMergeJustAddNew : false
    readonly property var chooser: App.downloads ? App.downloads.mergeOptionsChooser : null

    signal closeRequested()
    signal makeCurrentRequested(double downloadId)

    // False while another question is shown.
    function take(newId, existingId) {
        if (busy || !chooser)
            return false;
        newDownloadId = newId;
        existingDownloadId = existingId >= 0 ? existingId : chooser.existingDownloadId(newId);
        options = chooser.allOptions(newId);
        chosen = chooser.choosenOptions(newId);
        return true;
    }

    function reset() {
        newDownloadId = -1;
        existingDownloadId = -1;
        options = null;
        chosen = null;
    }

    function finish() {
        reset();
        closeRequested();
    }

    function addAnyway() {
        if (!busy || !canAddAnyway)
            return;
        chosen.dontMergeJustAddNew = true;
        chooser.commit(newDownloadId, false);
        finish();
    }

    function reject() {
        if (!busy)
            return;
        chooser.commit(newDownloadId, true);
        finish();
    }

    function skipNew(newId) {
        var all = chooser.allOptions(newId), mine = chooser.choosenOptions(newId);
        if (all && mine) {
            var list = all.textOptions;
            for (var k = 0; k < list.length; ++k)
                mine.enableTextOption(list[k], true);
        }
        chooser.commit(newId, false);
    }

    function accept() {
        if (!busy)
            return;
        var existing = existingDownloadId;
        skipNew(newDownloadId);
        finish();
        makeCurrentRequested(existing);
    }

    function acceptAll() {
        if (!busy)
            return;
        var existing = existingDownloadId;
        skipNew(newDownloadId);
        var done = {};
        while (chooser.hasPendingNewDownloadIds()) {
            var id = chooser.nextNewDownloadPendingId();
            if (id < 0 || done[id])
                break;
            done[id] = true;
            skipNew(id);
        }
        finish();
        makeCurrentRequested(existing);
    }
}
