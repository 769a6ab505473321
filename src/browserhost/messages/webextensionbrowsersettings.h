/*
 * Bundles the two groups so that they are serialized and compared as one.
 */
#pragma once

#include "webextensionbrowsermenusettings.h"
#include "webextensionbrowsermonitorsettings.h"

// The extension's menu and catching settings.
class WebExtensionBrowserSettings : public omxSerializable
{
public:
    bool serialize(omxSerializationIoStream& io, unsigned flags) override;
    // Goes member by member through both groups, down to the nested video options.
    bool operator==(const WebExtensionBrowserSettings& o) const { return menu == o.menu && monitor == o.monitor; }

    WebExtensionBrowserMenuSettings menu;
    WebExtensionBrowserMonitorSettings monitor;
};
