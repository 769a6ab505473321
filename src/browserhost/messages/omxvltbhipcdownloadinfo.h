#pragma once

#include <cstdint>
#include <string>

#include "update/qt/omxserializable.h"

class KeyStateWatcher;
class WebExtensionSettings;

// One download that the browser hands over.
class omxVltBhIpcDownloadInfo : public omxSerializable
{
public:
    bool serialize(omxSerializationIoStream& io, unsigned flags) override;

    // Referer, cookies and user agent from a raw request head; size and
    // suggested name from a raw response head. Fields a head lacks stay.
    void fillFromHttpHeaders(const std::string& requestHead, const std::string& responseHead);

    // A caught download that the extension's settings leave to the browser.
    // The key is the watcher's last polled state.
    bool isSkippedBySettings(const WebExtensionSettings& settings, KeyStateWatcher* keyWatcher) const;

    std::string suggestedName;
    std::string httpReferer;
    std::string documentUrl;
    std::string userAgent;
    std::string httpCookies;
    std::string httpPostData;
    std::string originalUrl;
    // All bits set: no size given.
    uint64_t fileSize = UINT64_MAX;
    std::string url;
};
