/*
 * Turns the ways a web transfer can fail into AbstractError values. A code has meaning only within
 * its category: 3 under "QtNetworkError" is Qt's host-not-found, while under "libcurl" it would be
 * a CURLcode. The three public functions choose code, category and text, and make() fills in the
 * error.
 */
#include "wwwerrors.h"

namespace {

AbstractError make(int code, const char* category, const char* source, const QString& text)
{
    AbstractError e;
    e.code = code;
    e.category = category;
    e.source = source;
    e.description = text.toStdString();
    return e;
}

} // namespace

namespace WwwErrors {

AbstractError fromCurl(CURLcode code, bool redirectedToUnsupported, bool viaProxy, const QString& text,
                       const char* source, bool proxyWantsCredentials)
{
    // The transfer's own text wins; libcurl's general wording stands in when it is empty.
    const QString description = text.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code)) : text;
    auto qt = [&](int c) { return make(c, "QtNetworkError", source, description); };
    // However libcurl words a refused tunnel, the engine must ask for proxy credentials.
    if (proxyWantsCredentials)
        return qt(105);
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
        // 301 is Qt's unknown-protocol error, used only when a redirect led there; a start URL of
        // such a scheme keeps libcurl's code.
        return redirectedToUnsupported ? qt(301) : make(code, "libcurl", source, description);
    case CURLE_COULDNT_RESOLVE_PROXY:
        return qt(103);
    case CURLE_COULDNT_RESOLVE_HOST:
        return qt(3);
    case CURLE_COULDNT_CONNECT:
        // libcurl reports both cases alike, so viaProxy picks between Qt's refused proxy (101) and
        // refused host (1).
        return qt(viaProxy ? 101 : 1);
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_OPERATION_TIMEDOUT:
        return qt(4);
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return qt(2);
    case CURLE_SSL_CONNECT_ERROR:
        return qt(6);
    case CURLE_TOO_MANY_REDIRECTS:
        return qt(10);
    case CURLE_PROXY:
        return qt(199);
    default:
        return make(code, "libcurl", source, description);
    }
}

AbstractError fromHttpStatus(int status, const char* source)
{
    return make(status, "HttpError", source, QStringLiteral("HTTP Error %1").arg(status));
}

AbstractError downloadError(int code, const char* source)
{
    static const char* const texts[] = {"", "No resume support", "Resource changed on server", "", "", "",
                                        "Unknown host key", "Actions required"};
    // A code outside 0 to 7 is kept but gets an empty description, so the table is never read past
    // its end.
    return make(code, "AbstractDownloadError", source,
                QString::fromLatin1(code >= 0 && code < 8 ? texts[code] : ""));
}

} // namespace WwwErrors
