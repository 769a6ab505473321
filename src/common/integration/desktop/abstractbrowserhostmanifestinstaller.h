#pragma once

#include <string>

#include "knownwebbrowsers.h"

struct BrowserhostManifest;

// Registers the native-messaging host with one browser.
class AbstractBrowserhostManifestInstaller
{
public:
    virtual ~AbstractBrowserhostManifestInstaller();

    // Writes (true) or removes (false) the browser's registration; true when
    // it is then as asked.
    virtual bool install(KnownWebBrowsers::Browser browser, const BrowserhostManifest& manifest,
                         const std::string& hostName, bool doInstall) = 0;
    // Whether the registration is exactly as install would leave it.
    virtual bool isInstalled(KnownWebBrowsers::Browser browser, const BrowserhostManifest& manifest,
                             const std::string& hostName) = 0;
};
