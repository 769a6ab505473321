/*
 * Combines the main switches, the filters and the nested video options into one comparable record.
 */
#pragma once

#include <cstdint>
#include <string>

#include "webextensionvideomonitoringsettings.h"

// Which downloads the extension catches.
class WebExtensionBrowserMonitorSettings : public omxSerializable
{
public:
    bool serialize(omxSerializationIoStream& io, unsigned flags) override;
    // The lists are compared as text, so the same entries in another order count as a change.
    bool operator==(const WebExtensionBrowserMonitorSettings& o) const
    {
        return video == o.video && enable == o.enable && allowDownload == o.allowDownload
            && skipSmallerThan == o.skipSmallerThan && skipExtensions == o.skipExtensions
            && catchExtensions == o.catchExtensions && skipServersEnabled == o.skipServersEnabled
            && skipServers == o.skipServers && skipIfKeyPressed == o.skipIfKeyPressed;
    }

    WebExtensionVideoMonitoringSettings video;
    bool enable = true;
    bool allowDownload = true;
    // The type is unsigned, so no size is smaller than the default of 0.
    uint64_t skipSmallerThan = 0;
    std::string skipExtensions;
    std::string catchExtensions;
    // Kept apart from the list, so the list can stay filled while the filter is off.
    bool skipServersEnabled = false;
    std::string skipServers;
    bool skipIfKeyPressed = false;
};
