/*
 * Requires the download list; the three flags after it are optional, so a failure on one of them
 * does not fail the payload.
 */
#include "omxvltbhipctaskcreatedownloads.h"

#include "update/qt/omxserializationiostream.h"

bool omxVltBhIpcTaskCreateDownloads::serialize(omxSerializationIoStream& io, unsigned flags)
{
    if (!io.serializeObject("downloads", downloads, flags))
        return false;
    io.serializeValue("catchedDownloads", catchedDownloads);
    io.serializeValue("waitResponse", waitResponse);
    io.serializeValue("ignoreSettings", ignoreSettings);
    return true;
}
