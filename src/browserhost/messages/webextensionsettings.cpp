/*
 * Requires the "browser" part, while a failure on "locale" is tolerated.
 */
#include "webextensionsettings.h"

#include "update/qt/omxserializationiostream.h"

bool WebExtensionSettings::serialize(omxSerializationIoStream& io, unsigned flags)
{
    if (!io.serializeObject("browser", browser, flags))
        return false;
    io.serializeValue("locale", locale);
    return true;
}
