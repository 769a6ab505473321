/*
 * Carries one browser download between the extension's message and the decision whether to catch
 * it. serialize reads or writes the fields, fillFromHttpHeaders replaces some of them with what
 * the raw heads say, and isSkippedBySettings weighs the result against the user's settings. Since
 * that decision uses the size and the suggested name, the heads must be filled in before it is
 * asked for. A size of UINT64_MAX means unknown throughout.
 */
#include "omxvltbhipcdownloadinfo.h"

#include <charconv>
#include <limits>

#include "http/contentdispositionfilename.h"
#include "http/omxhttprequestparser.h"
#include "http/omxhttpresponseparser.h"
#include "update/qt/omxserializationiostream.h"
#include "downloads/downloadcatchrules.h"
#include "fs/qt/utils.h"
#include "keystate/keystatewatcher.h"
#include "webextensionsettings.h"

#include <QUrl>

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
        // Tested before multiplying, so the value cannot wrap. At 1844674407370955161 a next digit
        // 5 still gives the largest 64-bit number, while a 6 gives 0.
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
    if (io.isReading()) {
        // "-1", or anything that is no size, is an unknown size.
        std::string text;
        // The size is read as text but written as a number. If the key cannot be read, fileSize
        // keeps its value.
        if (io.serializeValue("fileSize", text)) {
            uint64_t value = 0;
            const char* end = text.data() + text.size();
            const auto [ptr, ec] = std::from_chars(text.data(), end, value);
            // The whole text must be the number: "12x" stops short of the end, and a number beyond
            // 64 bits sets an error; both become unknown.
            fileSize = !text.empty() && ec == std::errc() && ptr == end ? value : UINT64_MAX;
        }
    } else {
        io.serializeValue("fileSize", fileSize);
    }
    // Only the URL decides the result; the other fields may fail without failing the message.
    return io.serializeValue("url", url);
}

void omxVltBhIpcDownloadInfo::fillFromHttpHeaders(const std::string& requestHead, const std::string& responseHead)
{
    // An empty head changes nothing, and a header that is absent leaves the field as the browser
    // gave it.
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
            // A header without a usable name must not wipe out a suggestion already there.
            if (!name.empty())
                suggestedName = std::move(name);
        }
    }
}

namespace {
// The extension the catching rules look at: after the last dot of the
// suggested name (a leading dot counts), else of the URL's file name.
QString diCatchExtension(const std::string& suggestedName, const std::string& url)
{
    if (!suggestedName.empty()) {
        const QString name = QString::fromStdString(suggestedName);
        const qsizetype dot = name.lastIndexOf(u'.');
        // A suggested name settles the matter even without a dot: for "README" the extension is
        // empty, whatever the URL ends in.
        return dot < 0 ? QString() : name.mid(dot + 1);
    }
    // Only the path is used, so a dot in the query, as in "get?f=a.zip", gives no extension.
    const QString path = QUrl(QString::fromStdString(url), QUrl::TolerantMode).path(QUrl::FullyDecoded);
    const QString name = fileNamePart(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    // Unlike above, a leading dot does not count here: ".profile" in a URL has no extension.
    return dot <= 0 ? QString() : name.mid(dot + 1);
}
} // namespace

// True leaves the download to the browser. The tests run in order and the first that applies
// decides; the server list comes last.
bool omxVltBhIpcDownloadInfo::isSkippedBySettings(const WebExtensionSettings& settings,
                                                  KeyStateWatcher* keyWatcher) const
{
    using namespace DownloadCatchRules;
    const auto& monitor = settings.browser.monitor;
    if (!monitor.enable)
        return true;
    // An unknown size is never too small. With a limit of 1000, a size of 999 is skipped and 1000
    // is not.
    if (fileSize != UINT64_MAX && monitor.skipSmallerThan > fileSize)
        return true;
    // Takes the watcher's last tick instead of reading the key anew, so the answer can be one
    // interval old.
    if (monitor.skipIfKeyPressed && keyWatcher && keyWatcher->isPressed(false))
        return true;
    const QString extension = diCatchExtension(suggestedName, url);
    // Without an extension neither list applies, and only the server list can still skip the
    // download.
    if (!extension.isEmpty()) {
        // A filled catch list replaces the skip list, which is then not read. A match in it is not
        // final: the server list below can still skip the download.
        if (!monitor.catchExtensions.empty()) {
            if (!matchesAnyExtension(QString::fromStdString(monitor.catchExtensions), extension))
                return true;
        } else if (matchesAnyExtension(QString::fromStdString(monitor.skipExtensions), extension)) {
            return true;
        }
    }
    if (monitor.skipServersEnabled && !monitor.skipServers.empty())
        return matchesAnyHost(QString::fromStdString(monitor.skipServers), hostFromUrl(QString::fromStdString(url)));
    return false;
}
