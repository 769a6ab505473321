/*
 * Needs all six switches: the chain stops at the first that fails and does not try the later ones.
 */
#include "webextensionbrowsermenusettings.h"

#include "update/qt/omxserializationiostream.h"

bool WebExtensionBrowserMenuSettings::serialize(omxSerializationIoStream& io, unsigned)
{
    return io.serializeValue("dllink", dllink) && io.serializeValue("dlall", dlall)
        && io.serializeValue("dlselected", dlselected) && io.serializeValue("dlvideo", dlvideo)
        && io.serializeValue("dlpage", dlpage) && io.serializeValue("dlYtChannel", dlYtChannel);
}
