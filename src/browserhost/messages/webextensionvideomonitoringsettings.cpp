/*
 * Requires all three switches, in this order, and gives up at the first that fails.
 */
#include "webextensionvideomonitoringsettings.h"

#include "update/qt/omxserializationiostream.h"

bool WebExtensionVideoMonitoringSettings::serialize(omxSerializationIoStream& io, unsigned)
{
    return io.serializeValue("enable", enable) && io.serializeValue("enableSnifferDll", enableSnifferDll)
        && io.serializeValue("showButton", showButton);
}
