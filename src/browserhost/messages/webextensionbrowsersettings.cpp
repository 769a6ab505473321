/*
 * Requires both parts; "monitor" is not tried when "menu" fails.
 */
#include "webextensionbrowsersettings.h"

#include "update/qt/omxserializationiostream.h"

bool WebExtensionBrowserSettings::serialize(omxSerializationIoStream& io, unsigned flags)
{
    return io.serializeObject("menu", menu, flags) && io.serializeObject("monitor", monitor, flags);
}
