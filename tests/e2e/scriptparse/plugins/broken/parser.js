var msParser = {
    parse: function (request) {
        return downloadUrlAsUtf8Text(request.url);
    }
};
undefinedHelper();
