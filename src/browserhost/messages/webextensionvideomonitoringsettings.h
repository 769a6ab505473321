/*
 * Holds three switches and compares them one by one; the monitor settings build their own equality
 * on this one.
 */
#pragma once

#include "update/qt/omxserializable.h"

// The extension's video options.
class WebExtensionVideoMonitoringSettings : public omxSerializable
{
public:
    bool serialize(omxSerializationIoStream& io, unsigned flags) override;
    bool operator==(const WebExtensionVideoMonitoringSettings& o) const
    {
        return enable == o.enable && enableSnifferDll == o.enableSnifferDll && showButton == o.showButton;
    }

    // Off until the settings turn it on, whereas the button starts on.
    bool enable = false;
    bool enableSnifferDll = false;
    bool showButton = true;
};
