import QtQuick
import org.veltrane.vlt 1.0

// The queues of questions the engine raises; the window takes their heads
// when no dialog is in the way.
QtObject {
    id: root

    signal hasDownloadRequests()
    signal newDownloadRequests()
    signal hasMergeRequests()
    signal newMergeRequests(double newDownloadId, double existingDownloadId)
    signal newAuthenticationRequest()
    signal newSslRequest()
    signal hasMovingFailedDownloads(double downloadId, string error)

    function nextDownloadRequest() {
        return App.downloads && App.downloads.newDownloadsRequests ? App.downloads.newDownloadsRequests.nextRequest() : null;
    }
    function nextMergeNewDownloadId() {
        var c = App.downloads ? App.downloads.mergeOptionsChooser : null;
        return c && c.hasPendingNewDownloadIds() ? c.nextNewDownloadPendingId() : -1;
    }
    function mergeExistingDownloadId(newId) {
        var c = App.downloads ? App.downloads.mergeOptionsChooser : null;
        return c ? c.existingDownloadId(newId) : -1;
    }
    function currentAuthenticationRequest() {
        return App.networkAuth ? App.networkAuth.currentPendingRequest() : null;
    }
    function currentSslRequest() {
        return App.ignoreSslCertsErrs ? App.ignoreSslCertsErrs.currentPendingRequest() : null;
    }
    function firstMovingFailedDownloadId() {
        var m = App.downloads ? App.downloads.moveFilesMgr : null;
        return m && m.pendingDownloadsIdsWithFailedMove.length ? m.pendingDownloadsIdsWithFailedMove[0] : -1;
    }

    property list<QtObject> connections: [
        Connections {
            target: App.downloads ? App.downloads.newDownloadsRequests : null
            function onNewRequest() { root.newDownloadRequests(); }
        },
        Connections {
            target: App.downloads ? App.downloads.mergeOptionsChooser : null
            function onGotMergeRequest(newDownloadId, existingDownloadId) {
                root.newMergeRequests(newDownloadId, existingDownloadId);
            }
        },
        Connections {
            target: App.networkAuth
            function onGotRequest() { root.newAuthenticationRequest(); }
        },
        Connections {
            target: App.ignoreSslCertsErrs
            function onGotRequest() { root.newSslRequest(); }
        },
        Connections {
            target: App.downloads ? App.downloads.moveFilesMgr : null
            function onMoveFinished(downloadId, error) {
                if (error && error.hasError)
                    root.hasMovingFailedDownloads(downloadId, error.displayTextShort);
            }
        }
    ]
}
