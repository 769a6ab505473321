#pragma once

#include <string>

// What one install or removal run needs to know, gathered at its start.
struct BrowserhostInstallContext
{
    // $XDG_CONFIG_HOME: the Chromium family's profile folders lie below it.
    std::string configFolder;
    // The user's home folder: Firefox keeps its hosts in ~/.mozilla.
    std::string homeFolder;
    // The absolute path of `browserhost` beside the running program.
    std::string hostProgramPath;
    // "chromeUnpackedExtensionId" of settings.ini, usually empty.
    std::string unpackedExtensionId;
};
