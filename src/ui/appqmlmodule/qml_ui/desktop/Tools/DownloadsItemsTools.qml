import QtQuick
import org.veltrane.vlt 1.0

// The questions of the item tools for several downloads at once: "can"
// answers hold only when they hold for all.
Item {
    id: root
    visible: false

    property var ids: []
    // Re-evaluated on each change of a shown download.
    property int revision: 0

    readonly property bool single: ids.length === 1
    readonly property bool empty: ids.length === 0

    function all(predicate) {
        revision;
        if (!ids.length)
            return false;
        for (var k = 0; k < ids.length; ++k) {
            if (!predicate(ids[k]))
                return false;
        }
        return true;
    }
    function any(predicate) {
        revision;
        for (var k = 0; k < ids.length; ++k) {
            if (predicate(ids[k]))
                return true;
        }
        return false;
    }
    function priorityIs(p) {
        return function(id) { var i = DownloadsTools.info(id); return !!i && i.priority === p; };
    }

    readonly property bool supportsSequentialDownload: all(DownloadsTools.supportsSequentialDownload)
    readonly property bool sequentialDownload: all(function(id) { var i = DownloadsTools.info(id); return !!i && i.sequentialDownload; })
    readonly property bool supportsPlayAsap: all(DownloadsTools.supportsPlayAsap)
    readonly property bool playAsap: all(DownloadsTools.playAsapEnabled)
    readonly property bool canBeFinalized: all(DownloadsTools.canBeFinalized)
    readonly property bool canBeRestarted: all(DownloadsTools.canBeRestarted)
    readonly property bool canChangePriority: all(DownloadsTools.canChangePriority)
    readonly property bool canMove: all(DownloadsTools.canMove)
    readonly property bool canCheckForUpdate: all(DownloadsTools.canCheckForUpdate)
    readonly property bool canSchedule: all(DownloadsTools.canSchedule)
    readonly property bool canConvertToMp3: all(DownloadsTools.canConvertToMp3)
    readonly property bool canConvertToMp4: all(DownloadsTools.canConvertToMp4)
    readonly property bool canPerformVirusCheck: all(DownloadsTools.canPerformVirusCheck)
    readonly property bool locked: any(DownloadsTools.isLocked)
    readonly property bool finished: all(function(id) { var i = DownloadsTools.info(id); return !!i && i.finished; })
    readonly property bool highPriority: any(priorityIs(20))
    readonly property bool normalPriority: any(priorityIs(10))
    readonly property bool lowPriority: any(priorityIs(9))
    readonly property bool canRename: single && DownloadsTools.canRename(ids[0])

    // A single download keeps its own tools; several refresh on any model change.
    Connections {
        target: App.downloads ? App.downloads.model : null
        function onDataChanged() { root.revision++; }
    }
}
