/*
 * Handles the name, then the icon address, which a failed name skips.
 */
#include "mschannelinfo.h"

#include "update/qt/omxserializationiostream.h"

bool MsChannelInfo::serialize(omxSerializationIoStream& io, unsigned)
{
    return io.serializeValue("name", name) && io.serializeValue("icon_url", icon_url);
}
