// The entry functions the engine calls, over the plug-in's two parser objects.

var JSMS_API_VERSION = 3;

function qtJsVideoParser(isVideoListParser) {
    return isVideoListParser ? msBatchVideoParser : msParser;
}

function qtJsIsSupportedSource(url, isVideoList) {
    return qtJsVideoParser(isVideoList).isSupportedSource(url);
}

function qtJsSupportedSourceCheckPriority(isVideoList) {
    return qtJsVideoParser(isVideoList).supportedSourceCheckPriority();
}

function qtJsMinIntevalBetweenQueryInfoDownloads(isVideoList) {
    return qtJsVideoParser(isVideoList).minIntevalBetweenQueryInfoDownloads();
}

function qtJsIsPossiblySupportedSource(url, contentType, resourceSize, isVideoList) {
    return qtJsVideoParser(isVideoList).isPossiblySupportedSource(
        {url: url, contentType: contentType, resourceSize: resourceSize});
}

function qtJsOverrideUrlPolicy(url, isVideoList) {
    return qtJsVideoParser(isVideoList).overrideUrlPolicy(url);
}

function qtJsParseMs(apiVersion, requestId, interactive, url, cookies, webBrowser, userAgent, isVideoList) {
    var parser = qtJsVideoParser(isVideoList);
    var promise;
    if (apiVersion < 3) {
        promise = parser.parse(url, null);
    } else {
        promise = parser.parse({
            requestId: requestId, interactive: interactive, url: url, cookie: cookies, cookies: cookies,
            browser: webBrowser, userAgent: userAgent
        });
    }
    promise.then(function (v) {
        var succeeded = true;
        var report;
        var hasReport = false;
        if (v !== null && typeof v === "object" && Object.prototype.hasOwnProperty.call(v, "errorReportData")) {
            report = v.errorReportData;
            hasReport = true;
            delete v.errorReportData;
        }
        if (!v) {
            console.log("ERROR: invalid argument: parser must return an object");
            succeeded = false;
        }
        var text = (typeof v === "string" || v instanceof String) ? String(v) : JSON.stringify(v);
        qtMsJsParserResultsReceiver.msParseFinished(requestId, succeeded, !succeeded, false, text,
                                                    hasReport ? JSON.stringify(report) : "");
    }, function (r) {
        var error = r;
        var isParseError = true;
        var isAdditionalActionsRequiredError = false;
        var report;
        if (r !== null && typeof r === "object" &&
            (Object.prototype.hasOwnProperty.call(r, "isParseError") ||
             Object.prototype.hasOwnProperty.call(r, "isAdditionalActionsRequiredError"))) {
            error = r.error;
            isParseError = !!r.isParseError;
            isAdditionalActionsRequiredError = !!r.isAdditionalActionsRequiredError;
            report = r.errorReportData;
        }
        var reportText = report === undefined ? "" : JSON.stringify(report);
        qtMsJsParserResultsReceiver.msParseFinished(requestId, false, isParseError, isAdditionalActionsRequiredError,
                                                    String(error), reportText === undefined ? "" : reportText);
    });
}
