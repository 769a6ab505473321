#include "omxvltbhipcdownloadinfo.h"

#include <limits>

#include "http/contentdispositionfilename.h"
#include "http/omxhttprequestparser.h"
#include "http/omxhttpresponseparser.h"
#include "update/qt/omxserializationiostream.h"

namespace {
// Not a number, or one beyond 64 bits: 0.
uint64_t diUnsignedDecimal(const std::string& text)
{
    if (text.empty())
        return 0;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
        const auto digit = uint64_t(c - '0');
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return value;
}
} // namespace

bool omxVltBhIpcDownloadInfo::serialize(omxSerializationIoStream& io, unsigned)
{
    io.serializeValue("suggestedName", suggestedName);
    io.serializeValue("httpReferer", httpReferer);
    io.serializeValue("documentUrl", documentUrl);
    io.serializeValue("userAgent", userAgent);
    io.serializeValue("httpCookies", httpCookies);
    io.serializeValue("httpPostData", httpPostData);
    io.serializeValue("originalUrl", originalUrl);
    io.serializeValue("fileSize", fileSize);
    return io.serializeValue("url", url);
}

void omxVltBhIpcDownloadInfo::fillFromHttpHeaders(const std::string& requestHead, const std::string& responseHead)
{
    if (!requestHead.empty()) {
        omxHttpRequestParser request;
        request.parse(requestHead);
        if (const std::string* value = request.findHeader("Referer"))
            httpReferer = *value;
        if (const std::string* value = request.findHeader("Cookie"))
            httpCookies = *value;
        if (const std::string* value = request.findHeader("User-Agent"))
            userAgent = *value;
    }
    if (!responseHead.empty()) {
        omxHttpResponseParser response;
        response.parse(responseHead);
        if (const std::string* value = response.findHeader("Content-Length"))
            fileSize = diUnsignedDecimal(*value);
        if (const std::string* value = response.findHeader("Content-Disposition")) {
            std::string name = fileNameFromContentDisposition(*value);
            if (!name.empty())
                suggestedName = std::move(name);
        }
    }
}
