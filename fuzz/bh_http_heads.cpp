// Raw HTTP request and response heads that the browser hands the host with a
// request or a download, and the file name of a Content-Disposition field.
#include <string>

#include "fuzzsupport.h"
#include "http/contentdispositionfilename.h"
#include "http/leadingint.h"
#include "http/omxhttprequestparser.h"
#include "http/omxhttpresponseparser.h"
#include "messages/omxvltbhipcdownloadinfo.h"

VLT_FUZZ_INITIALIZE_WITH_APP()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The request head, a NUL, the response head.
    const size_t nul = text.find('\0');
    const std::string requestHead = text.substr(0, nul);
    const std::string responseHead = nul == std::string::npos ? std::string() : text.substr(nul + 1);

    omxHttpRequestParser request;
    request.parse(requestHead);
    omxHttpResponseParser response;
    response.parse(responseHead);
    for (const auto& field : response.headers()) {
        if (omxHttpParser::equalsIgnoringCase(field.first, "Content-Disposition"))
            fileNameFromContentDisposition(field.second);
    }
    if (const std::string* range = request.findHeader("Range"))
        leadingInt(*range);
    // The whole value as one field, too: the short path to the name parser.
    fileNameFromContentDisposition(text);

    omxVltBhIpcDownloadInfo download;
    download.fillFromHttpHeaders(requestHead, responseHead);
    return 0;
}
