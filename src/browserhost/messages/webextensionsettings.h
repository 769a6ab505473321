#pragma once

#include <string>

#include "webextensionbrowsersettings.h"

// The browser extension's settings record, as the post_settings task carries it.
class WebExtensionSettings : public omxSerializable
{
public:
    bool serialize(omxSerializationIoStream& io, unsigned flags) override;
    bool operator==(const WebExtensionSettings& o) const { return browser == o.browser && locale == o.locale; }
    bool operator!=(const WebExtensionSettings& o) const { return !(*this == o); }

    WebExtensionBrowserSettings browser;
    std::string locale;
};
