// Helpers over the host objects for plug-in scripts.

function setTimeout(callback, timeout) {
    return qtJsTimers.setTimeout(callback, timeout);
}

function clearTimeout(timerId) {
    qtJsTimers.clearTimeout(timerId);
}

function downloadUrlAsUtf8Text(url, cookies, headers, postData) {
    return new Promise(function (resolve, reject) {
        if (cookies === undefined)
            cookies = "";
        if (headers === undefined)
            headers = [];
        console.log("[downloadUrlAsUtf8Text]: Downloading", url);
        var d = qtJsDownloadsFactory.create();
        d.url = url;
        d.cookies = cookies;
        if (typeof postData === "string")
            d.postDataAsUtf8String = postData;
        else if (postData instanceof ArrayBuffer)
            d.postData = postData;
        for (var i = 0; i < headers.length; ++i)
            d.setCustomHeader(headers[i].key, headers[i].value);
        d.finished.connect(function () {
            console.log("[downloadUrlAsUtf8Text]: Finished downloading", url);
            var error = d.serializedError;
            if (!error)
                error = d.error;
            if (error)
                reject({error: error, isParseError: !(d.isNetworkError || d.isInternalError)});
            else
                resolve({url: url, body: d.dataAsUtf8Text(), cookies: d.cookies});
        });
        d.start();
    });
}

function launchPythonScript(requestId, interactive, script, args) {
    return new Promise(function (resolve, reject) {
        if (typeof qtJsPython === "undefined" || !qtJsPython) {
            reject({error: "Access denied.", isParseError: false});
            return;
        }
        var instance = qtJsPython.newInstance(requestId);
        instance.finished.connect(function (exitCode, error, output, errorOutput) {
            var result = {exitCode: exitCode, error: error, output: output, errorOutput: errorOutput};
            if (error) {
                result.isParseError = false;
                result.serializedError = instance.serializedError;
                reject(result);
            } else {
                resolve(result);
            }
        });
        instance.launch(script, args, interactive);
    });
}
