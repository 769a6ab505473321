import QtQuick
import org.veltrane.vlt 1.0

// Turns a typed URL, the clipboard or a request from outside into a new
// download: checks the URL, builds it through the creator, adds it.
Item {
    id: root
    visible: false

    readonly property string emptyString: App.loc.emptyString
    readonly property var creator: App.downloads ? App.downloads.creator : null

    property double requestId: -1
    property bool checkingIfAcceptableUrl: false
    property bool buildingDownload: false
    property bool buildingDownloadFinished: false
    property string statusText: ""
    property bool statusWarning: false
    property var lastError: null
    property bool allowedToReportLastError: false
    property double lastFailedRequestId: -1
    property string urlText: ""
    property string modulesUrl: ""
    property string modulesSelectedUid: ""
    property var modulesUids: []

    // Tuning values of the new-download dialog.
    property string filePath: ""
    property string fileName: ""
    property bool forceOverwrite: false
    property int filesCount: 0
    property double fileSize: -1
    property double freeDiskSpace: -1
    property bool wrongFilePath: false
    property int preferredVideoHeight: 1080
    property int batchDownloadMaxUrlsCount: 0
    property int relatedTagId: 0
    property bool addonRequired: false
    readonly property bool notEnoughSpaceWarning: freeDiskSpace >= 0 && fileSize > 0 && fileSize > freeDiskSpace

    // Set while the tools write urlText themselves.
    property bool settingUrlText: false

    signal createDownloadBeforeRequest()
    signal createRequestSuccess(double id)
    signal createDownloadFromDialog()
    signal createSilentDownload()
    signal modulesChanged(var modulesUids, var urlDescriptions)
    signal checkFilePathFinished()
    signal finished(double id, bool added)
    signal reject()

    AcceptableUrlTool { id: acceptable }

    function emitStartDownload() {
        if (typeof appWindow !== "undefined")
            appWindow.startDownload();
    }

    function resetState() {
        requestId = -1;
        checkingIfAcceptableUrl = false;
        buildingDownload = false;
        buildingDownloadFinished = false;
        statusText = "";
        statusWarning = false;
        lastError = null;
        lastFailedRequestId = -1;
        modulesUrl = "";
        modulesSelectedUid = "";
        modulesUids = [];
    }

    function setUrlText(text) {
        settingUrlText = true;
        urlText = text;
        settingUrlText = false;
    }

    function offerModules(text, uids, descriptions) {
        modulesUrl = text;
        modulesUids = uids;
        modulesSelectedUid = uids.length ? uids[0] : "";
        modulesChanged(uids, descriptions);
    }

    onUrlTextChanged: {
        lastError = null;
        if (settingUrlText || urlText === "")
            return;
        var text = urlText;
        checkingIfAcceptableUrl = true;
        acceptable.checkIfAcceptableUrl(text, function(ok, uids, descriptions) {
            if (text !== root.urlText)
                return;
            root.checkingIfAcceptableUrl = false;
            if (ok)
                root.offerModules(text, uids, descriptions);
        });
    }

    function fromClipboard() {
        var text = App.clipboard ? String(App.clipboard.text).trim().split(/\r?\n/)[0] : "";
        if (text === "")
            return;
        acceptable.checkIfAcceptableUrl(text, function(ok, uids, descriptions, types, requiresAddon) {
            if (ok || requiresAddon) {
                root.setUrlText(text);
                if (ok)
                    root.offerModules(text, uids, descriptions);
            }
        });
    }

    function correctedUrl(text) {
        return App.tools ? String(App.tools.urlFromUserInput(String(text).trim())) : String(text).trim();
    }

    function createRequest(text, moduleUid) {
        if (!App.downloads || !App.downloads.newDownloadsRequests || !creator)
            return null;
        var request = App.downloads.newDownloadsRequests.createRequest(correctedUrl(text), moduleUid);
        if (!request)
            return null;
        requestId = request.id;
        return request;
    }

    function doOK() {
        if (lastError && lastError.isUnwantedBehaviorError && lastFailedRequestId !== -1) {
            requestId = lastFailedRequestId;
            lastError = null;
            buildingDownload = true;
            creator.ignoreUnwantedBehErrorAndContinueToBuild(requestId);
            return;
        }
        if (requestId !== -1) {
            creator.add(requestId, false);
            return;
        }
        var moduleUid = urlText === modulesUrl ? modulesSelectedUid : "";
        createDownloadBeforeRequest();
        var request = createRequest(urlText, moduleUid);
        if (!request)
            return;
        buildingDownload = true;
        buildingDownloadFinished = false;
        statusText = qsTr("Querying info. Please wait...") + emptyString;
        creator.create(request);
    }

    function downloadLater() {
        if (buildingDownload && requestId !== -1 && !lastError)
            creator.add(requestId, true);
    }

    function newDownloadByRequest(request) {
        resetState();
        if (!request)
            return;
        requestId = request.id;
        var first = request.downloadInfo(0);
        var text = first ? String(first.resourceUrl) : "";
        setUrlText(text);
        acceptable.checkIfAcceptableUrl(text, function(ok, uids, descriptions, types) {
            if (request.id !== root.requestId)
                return;
            if (ok) {
                var chosen = "";
                for (var k = 0; k < types.length; ++k) {
                    if (types[k] === request.preferredDownloadType)
                        chosen = uids[k];
                }
                root.offerModules(text, uids, descriptions);
                if (chosen !== "") {
                    root.modulesSelectedUid = chosen;
                    request.setDownloadModuleUid(0, chosen);
                }
            }
            root.buildingDownload = true;
            root.statusText = qsTr("Querying info. Please wait...") + root.emptyString;
            root.creator.create(request);
        });
    }

    // `made(requestId)`, when given, hears of the request before it is sent
    // (-1: none was made).
    function silentDownload(text, made) {
        acceptable.checkIfAcceptableUrl(text, function(ok) {
            var request = ok ? root.createRequest(text, "") : null;
            if (made)
                made(request ? request.id : -1);
            if (!request)
                return;
            var id = request.id;
            root.creator.create(request);
            root.creator.add(id, false);
            root.requestId = -1;
            root.createSilentDownload();
            root.emitStartDownload();
        });
    }

    function addFromDialog(later) {
        if (requestId === -1)
            return;
        creator.add(requestId, later === true);
        createDownloadFromDialog();
        emitStartDownload();
    }

    function rejectRequest() {
        if (requestId !== -1 && creator)
            creator.abort(requestId, 1 /* by the user */);
        resetState();
        reject();
    }

    function isBusy() {
        return requestId !== -1 && (checkingIfAcceptableUrl || buildingDownload);
    }

    function checkFilePath(path) {
        filePath = path;
        if (!App.storages) {
            wrongFilePath = !(App.tools && App.tools.isLocalAbsoluteFilePathValid(path));
            checkFilePathFinished();
            return;
        }
        App.storages.isValidAbsoluteFilePath(path);
    }

    Connections {
        target: root.creator
        function onBuilt(id) {
            if (id !== root.requestId)
                return;
            root.buildingDownload = false;
            root.buildingDownloadFinished = true;
            root.statusText = "";
            root.createRequestSuccess(id);
        }
        function onFailed(id, error, allowedToReport) {
            if (id !== root.requestId)
                return;
            root.buildingDownload = false;
            root.lastError = error ? error.clone() : null;
            root.allowedToReportLastError = allowedToReport;
            root.lastFailedRequestId = id;
            root.requestId = -1;
            root.statusText = root.lastError ? root.lastError.displayTextShort : "";
            root.statusWarning = true;
        }
        function onAdded(id) {
            if (id === root.requestId) {
                root.finished(id, true);
                root.requestId = -1;
            }
        }
        function onTagIdChanged(id) {
            if (id === root.requestId)
                root.relatedTagId = root.creator.tagId(id);
        }
    }
}
