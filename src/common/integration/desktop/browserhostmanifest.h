#pragma once

#include <string>
#include <vector>

#include "knownwebbrowsers.h"

struct BrowserhostInstallContext;

// The content of one browser's native-messaging manifest.
struct BrowserhostManifest
{
    std::vector<std::string> allowed;
    std::string description;
    std::string name;
    std::string path;
    std::string type = "stdio";
    std::string unpackedExtensionId;

    // Filled for Firefox, Chrome and Brave; any other browser gets an empty one.
    static BrowserhostManifest forBrowser(KnownWebBrowsers::Browser browser, const BrowserhostInstallContext& context);
    // Whether an id may stand in an origin: 32 letters "a" to "p".
    static bool isValidChromeExtensionId(const std::string& id);
    // Firefox lists extensions, the Chromium family origins.
    static const char* allowedListKey(KnownWebBrowsers::Browser browser);

    // The file's bytes: two-space indent, sorted keys, "\/" escapes (plain "/"
    // for Brave), final line feed.
    std::string toText(KnownWebBrowsers::Browser browser) const;
    // Reads a file's bytes; false when they are not a manifest for the browser.
    bool fromText(KnownWebBrowsers::Browser browser, const std::string& text);

    // Compares what a browser reads; the unpacked id is not written.
    bool operator==(const BrowserhostManifest& other) const;
};
