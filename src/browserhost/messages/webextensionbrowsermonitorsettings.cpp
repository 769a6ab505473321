/*
 * Serializes the catching rules in two tiers: the video options and the two main switches are
 * required, while the filters after them are optional.
 */
#include "webextensionbrowsermonitorsettings.h"

#include "update/qt/omxserializationiostream.h"

bool WebExtensionBrowserMonitorSettings::serialize(omxSerializationIoStream& io, unsigned flags)
{
    if (!io.serializeObject("video", video, flags) || !io.serializeValue("enable", enable)
        || !io.serializeValue("allowDownload", allowDownload))
        return false;
    // Results are ignored from here on, so a record that lacks some filters is still accepted.
    io.serializeValue("skipSmallerThan", skipSmallerThan);
    io.serializeValue("skipExtensions", skipExtensions);
    io.serializeValue("catchExtensions", catchExtensions);
    io.serializeValue("skipServersEnabled", skipServersEnabled);
    io.serializeValue("skipServers", skipServers);
    io.serializeValue("skipIfKeyPressed", skipIfKeyPressed);
    return true;
}
