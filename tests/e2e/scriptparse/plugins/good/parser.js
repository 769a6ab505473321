// Fetches the page, reads its title, and has the plug-in's Python tool count its bytes.
var msParser = {
    isSupportedSource: function (url) { return url.indexOf("/watch") >= 0; },
    parse: function (request) {
        return downloadUrlAsUtf8Text(request.url).then(function (page) {
            var title = /<title>([^<]*)<\/title>/.exec(page.body)[1];
            var tmp = qtJsTools.createTmpFile("page.html");
            tmp.writeText(page.body);
            return launchPythonScript(request.requestId, false, "tools/measure.py", [tmp.path]).then(function (run) {
                return {title: title, webpage_url: request.url, cookies: page.cookies,
                        measured: JSON.parse(run.output), formats: []};
            });
        });
    }
};
